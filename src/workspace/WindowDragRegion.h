#pragma once

// A background that moves its window when it is pressed and dragged: the header of a
// frameless panel. The window manager does the move, so the panel's own move events
// report where it went.

#include <QWidget>

class WindowDragRegion : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragRegion(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
