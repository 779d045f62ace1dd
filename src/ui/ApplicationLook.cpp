#include "ui/ApplicationLook.h"

#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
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

// The box of a check box or the circle of a radio button. Fusion fills it with the field
// colour and outlines it a shade darker than the window, which on the black window shows
// almost nothing: an unticked box read as plain text. Here the outline stands at 3:1 or
// more against the window and the field, and a ticked one is filled in the highlight
// colour with a mark in its text colour.
void drawIndicator(QPainter* painter, const QStyleOption* option, bool radio)
{
    const bool enabled = option->state.testFlag(QStyle::State_Enabled);
    const bool on = option->state.testFlag(QStyle::State_On);
    const bool partial = option->state.testFlag(QStyle::State_NoChange);
    const bool hovered = enabled && option->state.testFlag(QStyle::State_MouseOver);
    const QPalette& palette = option->palette;

    QColor outline = enabled ? grey128() : QColor(72, 72, 72);
    if (hovered)
        outline = QColor(176, 176, 176);
    const QColor fill = (on || partial) ? palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Highlight)
                                        : palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Base);
    const QColor mark = palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::HighlightedText);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option->rect).adjusted(0.75, 0.75, -0.75, -0.75);
    painter->setPen(QPen((on || partial) && enabled ? fill : outline, 1.5));
    painter->setBrush(fill);
    if (radio) {
        painter->drawEllipse(box);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            const double r = box.width() * 0.2;
            painter->drawEllipse(box.center(), r, r);
        }
    } else {
        painter->drawRoundedRect(box, 2.5, 2.5);
        QPen pen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const double w = box.width();
        const double h = box.height();
        if (partial) {
            painter->drawLine(QPointF(box.left() + w * 0.28, box.center().y()),
                              QPointF(box.right() - w * 0.28, box.center().y()));
        } else if (on) {
            const QPointF tick[] = {QPointF(box.left() + w * 0.24, box.top() + h * 0.52),
                                    QPointF(box.left() + w * 0.43, box.top() + h * 0.72),
                                    QPointF(box.left() + w * 0.77, box.top() + h * 0.3)};
            painter->drawPolyline(tick, 3);
        }
    }
    painter->restore();
}

// Fusion's focus frame is a faint tint of the highlight that shows only after a Tab, which
// on the black window reads as nothing: the focus is drawn as the ring every control of the
// app draws, over what lies behind it (a push button's face, else the window).
void drawFocusFrame(QPainter* painter, const QStyleOption* option, const QWidget* widget)
{
    const QPalette& palette = option->palette;
    const bool on = option->state.testFlag(QStyle::State_On);
    QColor behind = palette.color(QPalette::Window);
    if (qobject_cast<const QPushButton*>(widget)) {
        behind = palette.color(on ? QPalette::Highlight : QPalette::Button);
    } else if (const auto* box = qobject_cast<const QAbstractButton*>(widget); box && box->text().isEmpty()) {
        // A check box or radio button without a text of its own (its label stands beside it)
        // has its focus drawn inside its indicator: over the ticked fill, or the empty field.
        behind = palette.color(on ? QPalette::Highlight : QPalette::Base);
    }
    FocusRing::paint(*painter, QRectF(option->rect), 3, behind);
}

// Fusion, with three changes. It shows a checked push button (a chosen speed, a chosen option
// of a row of buttons) only a shade darker than the others, which the dark palette hides: a
// checked one is drawn in the highlight colour, as a selected item is. And check boxes and
// radio buttons draw their indicators as above. And the focus frame is the app's ring.
class ApplicationStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) {
            drawIndicator(painter, option, element == PE_IndicatorRadioButton);
            return;
        }
        if (element == PE_FrameFocusRect) {
            drawFocusFrame(painter, option, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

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
