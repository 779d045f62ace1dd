#pragma once

// The app's icon in the system tray: the brand mark (its orbit turning while
// agents work) or the current Space's number as a badge. A left or right
// click opens or closes the menu-bar panel; without a panel the icon has a
// menu instead, rebuilt each time it opens, with the ledger lines, the ledger
// refresh, the Spaces submenu, and the explore, settings and quit items.

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LedgerStore;
class MenuBarPanelController;
class QColor;
class QMenu;
class QPainter;
class QRectF;

namespace platform {
class Clock;
class DesktopSettings;
class TimerHandle;
class TimerSource;
class TrayIcon;
}

class StatusItemController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds frameInterval{33};  // 1/30 s
    static constexpr double imageSide = 18;

    struct Environment {
        platform::TrayIcon& tray;
        platform::TimerSource& timers;
        const platform::Clock& clock;               // the wall clock the orbit follows
        platform::DesktopSettings& desktopSettings;  // reduced motion, followed while installed
        std::function<QColor()> markColor;          // null: the application palette's text colour
    };

    StatusItemController(Environment environment, std::function<void()> onOpenSettings, QObject* parent = nullptr);
    ~StatusItemController() override;

    // Builds the Spaces submenu on demand; null or none: no Spaces item.
    std::function<QMenu*()> spacesMenuProvider;
    std::function<void()> onExplore;
    // "Quit Tallyvane"; null: nothing happens.
    std::function<void()> onQuit;
    // Draws the Space number as a badge in black into rect (side in pixels).
    std::function<bool(int number, double side, const QRectF& rect, QPainter* painter)> drawSpaceNumberBadge;

    void setLedger(LedgerStore* ledger);
    // The panel shown on a click; set it before the first install to use the panel mode.
    void setPanel(MenuBarPanelController* panel);

    // Set by the app; call updateAnimation after a change.
    std::optional<int> spaceNumber;
    bool isWorking = false;

    void install();
    void uninstall();
    // Redraws the icon and starts or stops the animation timer.
    void updateAnimation();
    void updateImage();
    void rebuildMenu();

    // Actions.
    void togglePanel();
    void openSettings();
    void refreshLedger();
    void explore();
    void quit();

    bool isInstalled() const { return m_installed; }
    bool isAnimating() const { return bool(m_activityTimer); }
    QMenu* menu() const { return m_menu.get(); }
    QString toolTip() const;
    // The icon as drawn now: 18 px at twice the pixel density.
    QImage image() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::TrayIcon& m_tray;
    platform::TimerSource& m_timers;
    const platform::Clock& m_clock;
    platform::DesktopSettings& m_desktop;
    std::function<QColor()> m_markColor;
    std::function<void()> m_onOpenSettings;
    QPointer<LedgerStore> m_ledger;
    QPointer<MenuBarPanelController> m_panel;
    bool m_installed = false;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<platform::TimerHandle> m_activityTimer;
};
