#include "capture/SendCoordinator.h"

#include "catalog/ProjectCatalog.h"
#include "platform/Desktops.h"
#include "platform/Launcher.h"
#include "providers/DesktopApps.h"
#include "sessions/SessionLocator.h"

#include <algorithm>

namespace capture {

namespace {

SendDestination sessionEntry(const ProviderSnapshot& provider, const AgentSession& session)
{
    return {QStringLiteral("session:") + session.id, session.name, provider.glyph, true, provider.id, session.id};
}

SendDestination providerEntry(const ProviderSnapshot& provider, bool isLive)
{
    return {provider.id, provider.displayName, provider.glyph, isLive, provider.id, std::nullopt};
}

} // namespace

QList<SendDestination> SendCoordinator::destinations(const NoteScope& scope, const QList<ProviderSnapshot>& providers,
                                                     const SessionsByProvider& sessionsByProvider)
{
    QList<ProviderSnapshot> candidates;
    for (const ProviderSnapshot& provider : providers)
        if (!scope.providerID || provider.id == *scope.providerID)
            candidates.append(provider);

    if (scope.threadID && !candidates.isEmpty()) {
        const ProviderSnapshot& provider = candidates.first();
        const QList<AgentSession> live = sessionsByProvider.value(provider.id);
        for (const AgentSession& session : live)
            if (session.threadID == *scope.threadID)
                return {sessionEntry(provider, session)};
        return {providerEntry(provider, !live.isEmpty())};
    }

    QList<SendDestination> row;
    for (const ProviderSnapshot& provider : std::as_const(candidates)) {
        const QList<AgentSession> live = sessionsByProvider.value(provider.id);
        QList<AgentSession> matching;
        for (const AgentSession& session : live) {
            // The session's path is normalised, the scope's is taken as it is.
            if (scope.projectPath
                && (!session.projectPath || ProjectCatalog::normalizedPath(*session.projectPath) != *scope.projectPath))
                continue;
            matching.append(session);
        }
        if (matching.isEmpty()) {
            row.append(providerEntry(provider, !live.isEmpty()));
            continue;
        }
        sortSessions(matching);
        for (const AgentSession& session : std::as_const(matching))
            row.append(sessionEntry(provider, session));
    }
    return row;
}

SendCoordinator::Result SendCoordinator::send(const SendDestination& destination, const QList<AgentSession>& sessions,
                                              input::SendDelivery delivery, input::DeliveryCompletion completion)
{
    QList<AgentSession> candidates;
    for (const AgentSession& session : sessions)
        if (!destination.sessionID || session.id == *destination.sessionID)
            candidates.append(session);
    sortSessions(candidates);

    if (!candidates.isEmpty()) {
        const AgentSession& session = candidates.first();
        // A session in a terminal is reached through its own window only: where the terminal
        // shows other sessions too and its window cannot be told, the text stays copied.
        const SessionWindow shown = session.pid ? sessionWindow(*session.pid) : SessionWindow();
        switch (shown.kind) {
        case SessionWindow::Kind::unknown:
            completion(input::DeliveryOutcome::windowUnknown);
            return {Outcome::copiedOnly, destination, Held::otherWindows};
        case SessionWindow::Kind::unconfirmed:
            completion(input::DeliveryOutcome::copied);
            return {Outcome::copiedOnly, destination, Held::windowUnconfirmed};
        case SessionWindow::Kind::multiplexed:
            // tmux takes text into one pane by itself; no other is typed into through its window.
            if (shown.server == QLatin1String("tmux")) {
                if (delivery == input::SendDelivery::copy) {
                    completion(input::DeliveryOutcome::copied);
                    return {Outcome::copiedOnly, destination, Held::copyOnly, shown.server};
                }
                deliverToPane(delivery, shown.serverPID, shown.pty, std::move(completion));
                return {Outcome::jumped, destination};
            }
            completion(input::DeliveryOutcome::copied);
            return {Outcome::copiedOnly, destination, Held::multiplexer, shown.server};
        case SessionWindow::Kind::notInTerminal:
        case SessionWindow::Kind::found:
            break;
        }
        const std::optional<QUrl> link = linkFor(session);
        std::optional<RunningApp> app;
        if (session.place && session.place->spaceCount >= 2) {
            if (switchToSpace)
                switchToSpace(session.place->spaceIndex + 1); // a refusal does not stop the send
            app = runningByPID(session.place->ownerPID);
            // The session's own window, not just any window of its application.
            if (app && session.place->windowNumber != 0)
                app->window = session.place->windowNumber;
        }
        if (shown.kind == SessionWindow::Kind::found)
            app = shown.app;
        if (!app)
            app = hostingApplication(session.pid, session.bundleID);
        if (app) {
            activate(*app);
            deliver(delivery, app->pid, app->window, link, std::move(completion));
            return {Outcome::jumped, destination};
        }
    }

    // A live session that no window shows.
    const Held unshown = candidates.isEmpty() ? Held::none : Held::noWindow;
    const std::optional<QString> bundle = desktopAppBundleID(destination.providerID);
    if (!bundle) {
        completion(input::DeliveryOutcome::copied);
        return {Outcome::copiedOnly, destination, unshown};
    }
    if (const std::optional<RunningApp> app = running(*bundle)) {
        activate(*app);
        deliver(delivery, app->pid, 0, std::nullopt, std::move(completion));
        return {Outcome::opened, destination};
    }
    const bool opened = open(*bundle);
    completion(input::DeliveryOutcome::copied);
    if (opened)
        return {Outcome::opened, destination};
    return {Outcome::copiedOnly, destination, unshown};
}

std::optional<QString> SendCoordinator::desktopAppBundleID(const QString& providerID)
{
    if (providerID == QLatin1String("cursor"))
        return QStringLiteral("com.todesktop.230313mzl4w4u92");
    if (providerID == QLatin1String("codex"))
        return QStringLiteral("com.openai.codex");
    if (providerID == QLatin1String("claude") || providerID.startsWith(QLatin1String("claude-")))
        return QStringLiteral("com.anthropic.claudefordesktop");
    return std::nullopt;
}

QString rawValue(SendCoordinator::Outcome outcome)
{
    switch (outcome) {
    case SendCoordinator::Outcome::jumped: return QStringLiteral("jumped");
    case SendCoordinator::Outcome::opened: return QStringLiteral("opened");
    case SendCoordinator::Outcome::copiedOnly: return QStringLiteral("copiedOnly");
    }
    return {};
}

AppWindows::AppWindows(const SessionLocator& locator, platform::WindowList& windows, platform::Launcher& launcher,
                         platform::Desktops* desktops)
    : m_locator(locator), m_windows(windows), m_launcher(launcher), m_desktops(desktops)
{
}

namespace {

// The application with the window to bring forward: its topmost one.
std::optional<RunningApp> toRunningApp(const std::optional<RunningApplication>& app)
{
    if (!app || app->windows.isEmpty())
        return std::nullopt;
    return RunningApp{app->pid, app->windows.last(), app->appID};
}

} // namespace

std::optional<RunningApp> AppWindows::runningApp(const QString& bundleID) const
{
    for (const RunningApplication& app : m_locator.runningApplications())
        if (SessionLocator::matchesBundleID(app.appID, bundleID))
            return toRunningApp(app);
    return std::nullopt;
}

std::optional<RunningApp> AppWindows::appOfPID(qint32 pid) const
{
    for (const RunningApplication& app : m_locator.runningApplications())
        if (app.pid == pid)
            return toRunningApp(app);
    return std::nullopt;
}

std::optional<RunningApp> AppWindows::hostingApplication(std::optional<qint32> pid,
                                                          const std::optional<QString>& bundleID) const
{
    return toRunningApp(m_locator.hostingApplication(pid, bundleID));
}

SessionWindow AppWindows::sessionWindow(qint32 pid) const
{
    const SessionLocator::TerminalWindow found = m_locator.terminalWindow(pid);
    switch (found.kind) {
    case SessionLocator::TerminalWindow::Kind::notInTerminal: return {};
    case SessionLocator::TerminalWindow::Kind::found:
        return {SessionWindow::Kind::found, RunningApp{found.ownerPID, found.window, found.appID}};
    case SessionLocator::TerminalWindow::Kind::unknown:
        return {SessionWindow::Kind::unknown, RunningApp{found.ownerPID, 0, found.appID}};
    case SessionLocator::TerminalWindow::Kind::unconfirmed:
        return {SessionWindow::Kind::unconfirmed, RunningApp{found.ownerPID, 0, found.appID}};
    case SessionLocator::TerminalWindow::Kind::multiplexed:
        return {SessionWindow::Kind::multiplexed, RunningApp{found.ownerPID, 0, found.appID}, found.server,
                found.serverPID, found.pty};
    }
    return {};
}

void AppWindows::activate(const RunningApp& app)
{
    if (m_desktops) {
        const std::optional<platform::Desktops::State> state = m_desktops->read();
        for (const platform::WindowInfo& window : m_windows.windows()) {
            if (window.number == app.window && state && window.desktop >= 0 && window.desktop < state->count
                && window.desktop != state->current) {
                m_desktops->switchTo(window.desktop);
                break;
            }
        }
    }
    m_windows.activate(std::uint32_t(app.window));
}

bool AppWindows::openApp(const QString& bundleID)
{
    return m_launcher.openApplication(desktopAppID(bundleID));
}

void AppWindows::install(SendCoordinator& coordinator)
{
    coordinator.hostingApplication = [this](std::optional<qint32> pid, const std::optional<QString>& bundleID) {
        return hostingApplication(pid, bundleID);
    };
    coordinator.runningByPID = [this](qint32 pid) { return appOfPID(pid); };
    coordinator.sessionWindow = [this](qint32 pid) { return sessionWindow(pid); };
    coordinator.activate = [this](const RunningApp& app) { activate(app); };
    coordinator.running = [this](const QString& bundleID) { return runningApp(bundleID); };
    coordinator.open = [this](const QString& bundleID) { return openApp(bundleID); };
}

} // namespace capture
