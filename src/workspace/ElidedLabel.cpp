#include "workspace/ElidedLabel.h"

#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {

QString elided(const QString& text, const QFont& font, double width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, width);
}

QSize textSize(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    return QSize(int(std::ceil(metrics.horizontalAdvance(text))), int(std::ceil(metrics.height())));
}

QSize shortestSize(const QFont& font)
{
    // Room for the ellipsis alone.
    return textSize(QStringLiteral("…"), font);
}

void drawLine(QWidget& widget, const QString& text, const QColor& colour, int inset = 0)
{
    QPainter painter(&widget);
    painter.setFont(widget.font());
    painter.setPen(colour);
    painter.drawText(QRectF(widget.rect()).adjusted(inset, 0, -inset, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Room on each side of a button's text for its focus ring.
constexpr int kButtonInset = 4;

} // namespace

ElidedLabel::ElidedLabel(QString text, const QFont& font, QColor colour, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_colour(colour)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    return elided(m_text, font(), width());
}

QSize ElidedLabel::sizeHint() const
{
    return textSize(m_text, font());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return shortestSize(font());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    drawLine(*this, shownText(), m_colour);
}

ElidedTextButton::ElidedTextButton(const QString& text, const QFont& font, QColor colour, QWidget* parent)
    : QAbstractButton(parent), m_colour(colour)
{
    setText(text);
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidedTextButton::shownText() const
{
    return elided(text(), font(), width() - 2 * kButtonInset);
}

QSize ElidedTextButton::sizeHint() const
{
    return textSize(text(), font()) + QSize(2 * kButtonInset, 0);
}

QSize ElidedTextButton::minimumSizeHint() const
{
    return shortestSize(font()) + QSize(2 * kButtonInset, 0);
}

void ElidedTextButton::paintEvent(QPaintEvent*)
{
    drawLine(*this, shownText(), m_colour, kButtonInset);
    if (FocusRing::shows(*this)) {
        QPainter painter(this);
        FocusRing::paint(painter, QRectF(rect()), 5, Palette::surfaceBlack());
    }
}

void ElidedTextButton::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

#include "moc_ElidedLabel.cpp"
