#include "workspace/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, double spacing)
    : QLayout(parent), m_gap(qRound(spacing))
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QPoint> FlowLayout::positions(int rowWidth, int* height) const
{
    QList<QPoint> result;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            result.append(QPoint(x, y));
            continue;
        }
        const QSize size = boundedSize(item, rowWidth);
        if (x > 0 && x + size.width() > rowWidth) {
            y += rowHeight + m_gap;
            x = 0;
            rowHeight = 0;
        }
        result.append(QPoint(x, y));
        x += size.width() + m_gap;
        rowHeight = qMax(rowHeight, size.height());
    }
    if (height)
        *height = y + rowHeight;
    return result;
}

int FlowLayout::heightForWidth(int width) const
{
    int height = 0;
    positions(width, &height);
    return height;
}

QSize FlowLayout::sizeHint() const
{
    return {defaultRowWidth, heightForWidth(defaultRowWidth)};
}

QSize FlowLayout::minimumSize() const
{
    // An item wider than the row is narrowed to it (a chip shortens its name): the flow
    // never asks for more width than it is given, which would push it past the panel.
    return {0, 0};
}

QSize FlowLayout::boundedSize(QLayoutItem* item, int rowWidth)
{
    const QSize size = item->sizeHint();
    return {std::max(0, std::min(size.width(), rowWidth)), size.height()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QPoint> at = positions(rect.width());
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setGeometry(QRect(rect.topLeft() + at.at(i), boundedSize(m_items.at(i), rect.width())));
}
