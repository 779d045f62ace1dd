#pragma once

// Owns the tray icon's panel window: places it under the icon, fades it in
// and out, and dismisses it on Escape or when another application takes the
// focus (a click into one of our own windows keeps it open).

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MenuBarPanelModel;
class MenuBarPanelView;
class QScrollArea;
class QVariantAnimation;
class QWidget;

namespace platform {
class Clock;
class DesktopSettings;
class OverlayWindows;
class TimerHandle;
class TimerSource;
}

// Where the panel goes for content of `size`: centred under the icon, 6 px
// below it, kept 8 px inside the visible frame horizontally (the right side
// wins when both cannot hold). A tray at the bottom of the screen, where the
// panel would run past the visible frame's bottom, puts it 6 px above the
// icon. Content taller than the room on that side keeps the side with more
// room and is cut to it, 8 px from the frame's edge: the panel then scrolls.
QRect menuBarPanelFrame(const QRect& icon, const QSize& size, const std::optional<QRect>& visibleFrame);

class MenuBarPanelController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds fadeIn{120};
    static constexpr std::chrono::milliseconds fadeOut{100};

    struct Environment {
        platform::OverlayWindows& overlay;
        platform::TimerSource& timers;
        const platform::Clock& clock;
        platform::DesktopSettings& desktopSettings;
        // The visible frame (the work area) of the screen a point lies on; none
        // when no screen is there (null: the application's screens).
        std::function<std::optional<QRect>(QPoint)> visibleFrameAt;
        // Where the pointer is, for an icon whose rectangle the tray host does not tell.
        std::function<QPoint()> pointer;
    };

    MenuBarPanelController(MenuBarPanelModel& model, Environment environment, QObject* parent = nullptr);
    ~MenuBarPanelController() override;

    // Shows the panel under the icon's rectangle (screen coordinates).
    void show(const QRect& icon);
    void dismiss();

    bool isShowing() const { return m_isShowing; }
    QWidget* panel() const;
    MenuBarPanelView* view() const;
    MenuBarPanelModel& model() const { return m_model; }
    // The area the view scrolls in (the whole panel).
    QScrollArea* scrollArea() const;

    // The application lost or gained the focus (a click into another application).
    void applicationActiveChanged(bool active);

private:
    class Window;
    void fitToContent();
    void revealFocus(QWidget* focused);

    MenuBarPanelModel& m_model;
    platform::OverlayWindows& m_overlay;
    platform::TimerSource& m_timers;
    const platform::Clock& m_clock;
    platform::DesktopSettings& m_desktop;
    std::function<std::optional<QRect>(QPoint)> m_visibleFrameAt;
    std::function<QPoint()> m_pointer;
    std::unique_ptr<Window> m_panel;
    // Followed while the controller lives: the panel's destruction, after the destructor's body,
    // still moves the application's focus.
    QMetaObject::Connection m_revealFocus;
    QVariantAnimation* m_fade = nullptr;
    std::unique_ptr<platform::TimerHandle> m_orderOut;
    bool m_isShowing = false;
    QRect m_icon;
};
