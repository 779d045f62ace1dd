#include "workspace/MenuButton.h"

#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QKeyEvent>
#include <QPainter>

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

void MenuButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!FocusRing::shows(*this))
        return;
    QPainter painter(this);
    const QRectF area = QRectF(rect().marginsRemoved(m_ringMargins));
    FocusRing::paint(painter, area, std::min(area.width(), area.height()) / 2, Palette::surfaceBlack());
}

void MenuButton::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Down:
        if (plain && onOpen) {
            event->accept();
            onOpen();
            return;
        }
        break;
    default:
        break;
    }
    // Not the button's own press, which would wait in the menu's loop.
    event->ignore();
}

#include "moc_MenuButton.cpp"
