#include "workspace/CloseDot.h"

#include "ui/Palette.h"
#include "ui/NotchSymbols.h"

#include <QEnterEvent>
#include <QPainter>

CloseDot::CloseDot(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(18, 18);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Close the notes (Ctrl+W)"));
    setAccessibleName(QStringLiteral("Close"));
}

QColor CloseDot::dotColor()
{
    return Palette::rgb(1.0, 0.373, 0.341);
}

void CloseDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(3, 3, 12, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 64), 0.5));
    painter.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
    if (m_hovering)
        NotchSymbols::paint(painter, QStringLiteral("xmark"), QRectF(6, 6, 6, 6), QColor(0, 0, 0, 153));
}

void CloseDot::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CloseDot::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

#include "moc_CloseDot.cpp"
