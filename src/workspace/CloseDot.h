#pragma once

// The small red button that closes a panel: a 12-point dot in an 18-point square that
// shows its cross only while the pointer is over it.

#include <QAbstractButton>

class CloseDot : public QAbstractButton {
    Q_OBJECT
public:
    explicit CloseDot(QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override { return {18, 18}; }

    static QColor dotColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovering = false;
};
