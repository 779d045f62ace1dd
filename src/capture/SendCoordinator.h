#pragma once

// Where composed text can go (the live sessions of the agents, else their applications)
// and a send to one of them: switch to the session's desktop, bring its application
// forward and deliver; without a reachable session, bring up or launch the agent's
// desktop application; else leave the text on the clipboard. Every side effect goes
// through the closures, so the coordinator only decides.

#include "input/Delivery.h"
#include "usage/AgentSession.h"
#include "usage/UsageModel.h"
#include "catalog/NoteScope.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class SessionLocator;
struct RunningApplication;

namespace platform {
class Desktops;
class Launcher;
class WindowList;
} // namespace platform

namespace capture {

struct SendDestination {
    QString id;       // "session:" and the session's id, or the provider's id
    QString name;
    ProviderGlyph glyph = ProviderGlyph::Claude;
    bool isLive = false;
    QString providerID;
    std::optional<QString> sessionID;
    friend bool operator==(const SendDestination&, const SendDestination&) = default;
};

// A running application as far as sending needs it: its process and the window that
// stands for it (the one to bring forward).
struct RunningApp {
    qint32 pid = 0;
    quint64 window = 0;
    QString appID;
    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

// The window a session shows in, found from its process.
struct SessionWindow {
    enum class Kind {
        notInTerminal, // no terminal window hosts it: its application's window stands for it
        found,         // the one window of its terminal that holds it
        unknown,       // its terminal shows other sessions too (several windows or tabs), so its
                       // own cannot be told; nothing is raised and no key is posted
        unconfirmed,   // its terminal is not seen holding the session's terminal: nothing is
                       // raised and no key is posted
        multiplexed,   // a program that serves terminals of its own (tmux, screen, dvtm, …)
                       // runs it: keys into a window would reach whatever that program shows
    };
    Kind kind = Kind::notInTerminal;
    RunningApp app; // found: the terminal's process and that window
    // multiplexed: the serving program's name and process, and the session's /dev/pts number.
    QString server;
    qint32 serverPID = 0;
    quint32 pty = 0;
    friend bool operator==(const SessionWindow&, const SessionWindow&) = default;
};

class SendCoordinator {
public:
    enum class Outcome { jumped, opened, copiedOnly };
    // Why a live session was not typed into and the text stays on the clipboard.
    enum class Held {
        none,              // no live session was reached, or delivery went on its way
        noWindow,          // no window here shows the session, and no application of the agent
        otherWindows,      // its terminal has other windows or tabs
        windowUnconfirmed, // its terminal is not seen holding the session's terminal
        multiplexer,       // it runs inside a program that serves terminals of its own (server)
        copyOnly,          // its tmux pane could take it, but the setting is to copy only
    };
    struct Result {
        Outcome outcome;
        SendDestination destination;
        Held held = Held::none;
        QString server; // multiplexer, copyOnly: the program the session runs inside
        friend bool operator==(const Result&, const Result&) = default;
    };

    using SessionsByProvider = QHash<QString, QList<AgentSession>>;

    // The send row for a scope; providers in display order.
    static QList<SendDestination> destinations(const NoteScope& scope, const QList<ProviderSnapshot>& providers,
                                               const SessionsByProvider& sessionsByProvider);
    // Returns at once; completion runs later (delivery) or at once (only copied).
    Result send(const SendDestination& destination, const QList<AgentSession>& sessions, input::SendDelivery delivery,
                input::DeliveryCompletion completion);
    // The id of the agent's desktop application, by provider id.
    static std::optional<QString> desktopAppBundleID(const QString& providerID);

    // Switches to a desktop by its 1-based number; unset until desktops are managed.
    std::function<bool(int)> switchToSpace;
    // The application a session runs in (by the session's process and application id).
    std::function<std::optional<RunningApp>(std::optional<qint32>, const std::optional<QString>&)> hostingApplication =
        [](std::optional<qint32>, const std::optional<QString>&) { return std::optional<RunningApp>(); };
    // The window of the terminal a session's process runs in.
    std::function<SessionWindow(qint32)> sessionWindow = [](qint32) { return SessionWindow(); };
    // The application that owns a window's process.
    std::function<std::optional<RunningApp>(qint32)> runningByPID = [](qint32) { return std::optional<RunningApp>(); };
    std::function<void(const RunningApp&)> activate = [](const RunningApp&) {};
    std::function<std::optional<RunningApp>(const QString&)> running = [](const QString&) {
        return std::optional<RunningApp>();
    };
    std::function<bool(const QString&)> open = [](const QString&) { return false; };
    // Delivers into the application of the pid, through the window given (0: any of its windows).
    std::function<void(input::SendDelivery, qint32, quint64, const std::optional<QUrl>&, input::DeliveryCompletion)>
        deliver = [](input::SendDelivery, qint32, quint64, const std::optional<QUrl>&,
                     input::DeliveryCompletion completion) { completion(input::DeliveryOutcome::copied); };
    // Delivers into the tmux pane that holds the session's terminal: the server's process
    // and the /dev/pts number.
    std::function<void(input::SendDelivery, qint32, quint32, input::DeliveryCompletion)> deliverToPane =
        [](input::SendDelivery, qint32, quint32, input::DeliveryCompletion completion) {
            completion(input::DeliveryOutcome::paneUnreachable);
        };
    std::function<std::optional<QUrl>(const AgentSession&)> linkFor = [](const AgentSession&) {
        return std::optional<QUrl>();
    };
};

// The production closures: applications and their windows through the session locator,
// activation through the window manager, launching through the desktop entries.
class AppWindows {
public:
    // desktops: where a window on another desktop is switched to before it is activated (a
    // window manager need not switch for an activation); none leaves it to the window manager.
    AppWindows(const SessionLocator& locator, platform::WindowList& windows, platform::Launcher& launcher,
                platform::Desktops* desktops = nullptr);

    // The first running application whose id matches the bundle's Linux id.
    std::optional<RunningApp> runningApp(const QString& bundleID) const;
    // The running application of that process.
    std::optional<RunningApp> appOfPID(qint32 pid) const;
    std::optional<RunningApp> hostingApplication(std::optional<qint32> pid, const std::optional<QString>& bundleID) const;
    SessionWindow sessionWindow(qint32 pid) const;
    void activate(const RunningApp& app);
    bool openApp(const QString& bundleID);

    // Fills the coordinator's closures with these (they hold this object by reference).
    void install(SendCoordinator& coordinator);

private:
    const SessionLocator& m_locator;
    platform::WindowList& m_windows;
    platform::Launcher& m_launcher;
    platform::Desktops* m_desktops;
};

QString rawValue(SendCoordinator::Outcome outcome);

} // namespace capture
