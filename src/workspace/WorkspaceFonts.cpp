#include "workspace/WorkspaceFonts.h"

#include "ui/NotchFont.h"

#include <QFontDatabase>

namespace WorkspaceFonts {

QFont systemFont(double size, QFont::Weight weight)
{
    return NotchFont::systemFont(size, weight);
}

const QFont& composer()
{
    static const QFont font = systemFont(13);
    return font;
}

const QFont& body()
{
    static const QFont font = systemFont(13);
    return font;
}

const QFont& headline()
{
    static const QFont font = systemFont(15, QFont::DemiBold);
    return font;
}

const QFont& caption()
{
    static const QFont font = systemFont(11);
    return font;
}

const QFont& captionStrong()
{
    static const QFont font = systemFont(11, QFont::DemiBold);
    return font;
}

const QFont& mono()
{
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSizeF(11 * 72.0 / 96.0);
        return f;
    }();
    return font;
}

} // namespace WorkspaceFonts
