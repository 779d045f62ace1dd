#pragma once

// Lays its items out left to right at their preferred sizes and starts a new row when
// the next item would pass the right edge; an item wider than the row sits alone on it,
// narrowed to the row's width.

#include <QLayout>

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, double spacing = 6);
    ~FlowLayout() override;

    // The width assumed when nothing proposes one.
    static constexpr int defaultRowWidth = 300;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Top-left corners of the items for a row width, in order; and the height used.
    QList<QPoint> positions(int rowWidth, int* height = nullptr) const;

private:
    static QSize boundedSize(QLayoutItem* item, int rowWidth);

    QList<QLayoutItem*> m_items;
    int m_gap;
};
