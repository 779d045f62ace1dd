#pragma once

// One shelf item: a 96 × 72 thumbnail (the file's icon, the picture, or the first lines of
// the text) over its title. A click previews it, a right click opens its menu, and it can
// be dragged out as a file.

#include "shelfstore/ShelfStore.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class QMimeData;

class ShelfChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 96;
    static constexpr int boxHeight = 72;
    static constexpr int padding = 6;

    ShelfChip(const ShelfStore::Item& item, QString path, QWidget* parent = nullptr);

    const ShelfStore::Item& item() const { return m_item; }
    const QString& path() const { return m_path; }
    // "Text" for a text item without a title, else its short title; other kinds their name.
    QString title() const;
    // The title as drawn: at most two lines, the second elided.
    QStringList titleLines() const;
    bool isHovering() const { return m_hovering; }
    const QImage& thumbnail() const { return m_thumbnail; }

    // A click (default: the shared preview); a right click at a global point.
    std::function<void(const QString& path)> onPreview;
    std::function<void(const QPoint& globalPosition)> onMenu;
    // What a drag out of the chip carries: the item's file.
    std::unique_ptr<QMimeData> dragData() const;
    // Runs a drag out with that data (null: the desktop's drag and drop).
    std::function<void(std::unique_ptr<QMimeData>)> runDrag;

    QSize sizeHint() const override;

Q_SIGNALS:
    void thumbnailLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRectF boxRect() const;
    QRectF titleRect() const;

    ShelfStore::Item m_item;
    QString m_path;
    QImage m_thumbnail;
    bool m_hovering = false;
    QPoint m_pressAt;
    bool m_pressed = false;
};
