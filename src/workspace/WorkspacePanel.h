#pragma once

// The frameless window of the workspace and of the shelf: a tool window above the
// others on every desktop, left out of taskbars, that takes the keyboard focus when it
// is shown without raising the application's other windows. Keys that no view in it
// took go to one handler (the workspace's keyboard map); the shelf has none. Its
// edges can be dragged to resize it when it is made resizable.

#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform {
class OverlayWindows;
}

class WorkspacePanel : public QWidget {
    Q_OBJECT
public:
    WorkspacePanel(const QRect& frame, platform::OverlayWindows& overlay);
    ~WorkspacePanel() override;

    // Answers true when it handled the key.
    std::function<bool(QKeyEvent*)> keyHandler;
    // Moves the focus on (true) or back for Tab and Shift+Tab while the panel itself holds
    // it; answers false to leave it to the window's own order.
    std::function<bool(bool next)> focusStepper;

    // The view that fills the panel; the panel takes ownership.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return m_content; }

    // Thin grips along the edges and corners start a resize by the window manager.
    void setResizable(bool resizable);
    bool isResizable() const { return m_resizable; }

    // Shows the panel in front and gives it the keyboard focus.
    void orderFront();
    void orderOut();

    static constexpr int gripWidth = 6;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Grip;
    void layoutGrips();

    platform::OverlayWindows& m_overlay;
    QPointer<QWidget> m_content;
    QList<Grip*> m_grips;
    bool m_resizable = false;
};
