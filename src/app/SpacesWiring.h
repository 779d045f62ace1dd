#pragma once

#include "input/ShortcutBinding.h"
#include "input/SpacesCoordinator.h"
#include "inputviews/SpacesMenu.h"
#include "usage/AgentSession.h"
#include "sessions/SessionLocator.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class NotchWindowController;
class PlacedSessions;
class Preferences;
class QMenu;
class QWidget;

namespace input {
class AccessibilityPermission;
class ShortcutStore;
} // namespace input
namespace platform {
class Desktops;
class SwipeGestures;
class TimerSource;
class WindowList;
} // namespace platform

// Instant Space switching as the app wires it: the engine, its coordinator, the Spaces
// menu and the session locator; the sinks of the Space preferences and of the
// Accessibility trust; the Space hot keys; the notch's Space moment; and the place of
// every live session. Built and owned by AppDelegate, GUI thread only.
class SpacesWiring final : public QObject {
    Q_OBJECT

public:
    struct Parts {
        Preferences& preferences;
        platform::Desktops& desktops;
        platform::WindowList& windows;
        platform::SwipeGestures* swipes = nullptr;
        platform::TimerSource& timers;
        NotchWindowController* notch = nullptr;
        input::AccessibilityPermission* permission = nullptr;
        input::ShortcutStore* shortcuts = nullptr;
        // Adds or removes the Spaces shortcuts (re-registering only on a change).
        std::function<void(input::ShortcutFeature, bool)> setShortcutFeature;
        std::function<void()> beep;
        // The live sessions, which this places while Space switching runs.
        PlacedSessions* sessions = nullptr;
    };

    explicit SpacesWiring(Parts parts, QObject* parent = nullptr);
    ~SpacesWiring() override;

    input::SpacesCoordinator& coordinator() { return *m_coordinator; }
    SessionLocator& locator() { return m_locator; }
    input::SpacesMenu& menu() { return m_menu; }

    // The announcement hook, the menu's actions, the sessions' placer and every preference
    // sink; each sink applies the current value at once, then every change.
    void wire();
    // Space switching stops with the app.
    void stop();

    // The Space commands: true when the command is one (a refusal beeps).
    bool performShortcut(input::ShortcutCommand command);
    // The Spaces submenu while Space switching is on (running or not), else null; the
    // caller owns it.
    QMenu* makeSpacesMenu(QWidget* parent = nullptr);

    // Copies of the sessions with the place of each while Space switching is on and the
    // window manager reports desktops, else with no place.
    QList<AgentSession> placeSessions(const QList<AgentSession>& sessions) const;
    // Re-places every monitor's last list.
    void refreshSessionPlaces();
    // The notch's moment for a new Space ("Space 3", "of 5"), then fresh places.
    void announceSpace(const input::SpaceInfo& info);
    // Brings the window that hosts a session forward, on its desktop.
    void activateSession(const AgentSession& session);

    // The number the tray shows: the current Space while switching and the tray number
    // are both on.
    std::optional<int> statusSpaceNumber() const { return m_statusSpaceNumber; }
    // The tray's Space badge: the number punched out of a rounded square.
    static QImage spaceBadge(int number, double side = 18, qreal devicePixelRatio = 1);

Q_SIGNALS:
    void statusSpaceNumberChanged(std::optional<int> number);

private:
    void applyEnabled(bool on);
    void applyTrust(bool trusted);
    void updateStatusSpaceNumber();
    void beep();

    Parts m_parts;
    SessionLocator m_locator;
    std::unique_ptr<input::QSNEngine> m_engine;
    std::unique_ptr<input::SpacesCoordinator> m_coordinator;
    input::SpacesMenu m_menu;
    QPointer<NotchWindowController> m_notch;
    std::optional<int> m_statusSpaceNumber;
};
