#include "ui/ApplicationLook.h"

#include "ui/Palette.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QToolTip>

namespace Palette {

namespace {

QPalette& desktopPalette()
{
    static QPalette palette;
    return palette;
}

bool& desktopKept()
{
    static bool kept = false;
    return kept;
}

} // namespace

QPalette application()
{
    // The text colours reach 4.5:1 against every surface they are drawn on: the black
    // window, the field and button greys and the tooltip.
    const QColor text(237, 237, 237);
    const QColor window = surfaceBlack();
    const QColor base(24, 24, 24);
    const QColor button(52, 52, 52);
    const QColor placeholder(150, 150, 150);
    const QColor disabledText(128, 128, 128);

    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, disabled ? disabledText : text);
        palette.setColor(group, QPalette::Base, disabled ? QColor(18, 18, 18) : base);
        palette.setColor(group, QPalette::AlternateBase, QColor(32, 32, 32));
        palette.setColor(group, QPalette::Text, disabled ? disabledText : text);
        palette.setColor(group, QPalette::PlaceholderText, disabled ? disabledText : placeholder);
        palette.setColor(group, QPalette::Button, disabled ? QColor(38, 38, 38) : button);
        palette.setColor(group, QPalette::ButtonText, disabled ? disabledText : text);
        palette.setColor(group, QPalette::BrightText, white());
        palette.setColor(group, QPalette::Light, QColor(84, 84, 84));
        palette.setColor(group, QPalette::Midlight, QColor(66, 66, 66));
        palette.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        palette.setColor(group, QPalette::Dark, QColor(28, 28, 28));
        palette.setColor(group, QPalette::Shadow, black());
        palette.setColor(group, QPalette::Highlight, disabled ? QColor(60, 60, 60) : green());
        palette.setColor(group, QPalette::HighlightedText, disabled ? disabledText : black());
        palette.setColor(group, QPalette::Link, green());
        palette.setColor(group, QPalette::LinkVisited, QColor(0, 204, 110));
        palette.setColor(group, QPalette::ToolTipBase, QColor(40, 40, 40));
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::NoRole, Qt::transparent);
    }
    return palette;
}

namespace {

// Fusion, with one change: it shows a checked push button (a chosen speed, a chosen option of
// a row of buttons) only a shade darker than the others, which the dark palette hides. A
// checked one is drawn in the highlight colour, as a selected item is.
class ApplicationStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButton && button && button->state.testFlag(State_On)
            && button->state.testFlag(State_Enabled)) {
            QStyleOptionButton chosen(*button);
            chosen.palette.setColor(QPalette::Button, chosen.palette.color(QPalette::Highlight));
            chosen.palette.setColor(QPalette::ButtonText, chosen.palette.color(QPalette::HighlightedText));
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

void installApplicationLook()
{
    if (!desktopKept()) {
        desktopPalette() = QApplication::palette();
        desktopKept() = true;
    }
    // Fusion draws every standard control from the palette alone; the desktop's own style
    // could bring its own colours and metrics.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new ApplicationStyle(fusion));
    QApplication::setPalette(application());
    QToolTip::setPalette(application());
}

QPalette desktop()
{
    return desktopKept() ? desktopPalette() : QApplication::palette();
}

} // namespace Palette
