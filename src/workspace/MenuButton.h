#pragma once

// A round symbol button of the workspace panel that opens a menu: the options of the
// header and the attach menu of the composer. The keyboard reaches it by Tab (a click does
// not take the keyboard), it shows the focus ring while it has the focus, and Return,
// Enter, Space or Down opens its menu as a click does, without waiting in a loop of its own.

#include <QMargins>
#include <QToolButton>

#include <functional>

class MenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuButton(QWidget* parent = nullptr);

    // Opens the menu; set by the owner.
    std::function<void()> onOpen;
    // The part of the button outside what it draws (a margin of its style sheet), which
    // the ring keeps out of.
    void setRingMargins(const QMargins& margins) { m_ringMargins = margins; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMargins m_ringMargins;
};
