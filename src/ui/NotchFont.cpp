#include "ui/NotchFont.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace NotchFont {
namespace {

QString& familyOverride()
{
    static QString value;
    return value;
}

// The sizes stand in the ratio 3/2 : 13/9 : 1 (label : title : detail).
constexpr double kLabelSize = 14.221073044602456;
constexpr double kDetailSize = kLabelSize * 2.0 / 3.0;
constexpr double kTitleSize = kDetailSize * 13.0 / 9.0;

} // namespace

void setFamily(const QString& name)
{
    familyOverride() = name;
}

QString family()
{
    if (!familyOverride().isEmpty())
        return familyOverride();
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont systemFont(double pixelSize, QFont::Weight weight)
{
    QFont font(family());
    // Fractional pixel sizes go through the point size at the 96 dpi of a
    // device-independent pixel.
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    font.setWeight(weight);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

const QFont& label()
{
    static const QFont font = systemFont(kLabelSize, QFont::DemiBold);
    return font;
}

const QFont& title()
{
    static const QFont font = systemFont(kTitleSize, QFont::DemiBold);
    return font;
}

const QFont& detail()
{
    static const QFont font = systemFont(kDetailSize, QFont::Normal);
    return font;
}

} // namespace NotchFont
