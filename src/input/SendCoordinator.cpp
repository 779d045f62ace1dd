#include "input/SendCoordinator.h"

#include "catalog/ProjectCatalog.h"
#include "platform/DesktopWindows.h"
#include "platform/Launcher.h"
#include "platform/ProcessInfo.h"
#include "providers/DesktopApps.h"

#include <algorithm>

namespace input {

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
                                              SendDelivery delivery, DeliveryCompletion completion)
{
    QList<AgentSession> candidates;
    for (const AgentSession& session : sessions)
        if (!destination.sessionID || session.id == *destination.sessionID)
            candidates.append(session);
    sortSessions(candidates);

    if (!candidates.isEmpty()) {
        const AgentSession& session = candidates.first();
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
        if (!app)
            app = hostingApplication(session.pid, session.bundleID);
        if (app) {
            activate(*app);
            deliver(delivery, app->pid, link, std::move(completion));
            return {Outcome::jumped, destination};
        }
    }

    const std::optional<QString> bundle = desktopAppBundleID(destination.providerID);
    if (!bundle) {
        completion(DeliveryOutcome::copied);
        return {Outcome::copiedOnly, destination};
    }
    if (const std::optional<RunningApp> app = running(*bundle)) {
        activate(*app);
        deliver(delivery, app->pid, std::nullopt, std::move(completion));
        return {Outcome::opened, destination};
    }
    const bool opened = open(*bundle);
    completion(DeliveryOutcome::copied);
    return {opened ? Outcome::opened : Outcome::copiedOnly, destination};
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

DesktopApps::DesktopApps(platform::DesktopWindows& windows, platform::Launcher& launcher, Ancestry ancestry)
    : m_windows(windows), m_launcher(launcher), m_ancestry(std::move(ancestry))
{
    if (!m_ancestry) {
        m_ancestry = [](qint32 pid) {
            QList<qint32> chain;
            for (const pid_t id : platform::proc::ancestry(pid_t(pid)))
                chain.append(qint32(id));
            return chain;
        };
    }
}

namespace {

// The WM_CLASS names an agent's desktop application shows on Linux.
QStringList linuxNames(const QString& bundleID)
{
    QStringList names{desktopAppID(bundleID)};
    if (bundleID == QLatin1String("com.anthropic.claudefordesktop"))
        names << QStringLiteral("Claude") << QStringLiteral("claude-desktop");
    return names;
}

std::optional<RunningApp> topmost(const QList<platform::AppWindow>& windows,
                                  const std::function<bool(const platform::AppWindow&)>& matches)
{
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (it->pid && matches(*it))
            return RunningApp{*it->pid, it->window, it->appID()};
    return std::nullopt;
}

} // namespace

std::optional<RunningApp> DesktopApps::runningApp(const QString& bundleID)
{
    const QStringList names = linuxNames(bundleID);
    return topmost(m_windows.clientWindows(), [&names](const platform::AppWindow& w) {
        return names.contains(w.appClass, Qt::CaseInsensitive) || names.contains(w.appInstance, Qt::CaseInsensitive);
    });
}

std::optional<RunningApp> DesktopApps::appOfPID(qint32 pid)
{
    return topmost(m_windows.clientWindows(), [pid](const platform::AppWindow& w) { return w.pid == pid; });
}

std::optional<RunningApp> DesktopApps::hostingApplication(std::optional<qint32> pid, const std::optional<QString>& bundleID)
{
    if (pid) {
        const QList<platform::AppWindow> windows = m_windows.clientWindows();
        for (const qint32 process : m_ancestry(*pid)) {
            if (auto app = topmost(windows, [process](const platform::AppWindow& w) { return w.pid == process; }))
                return app;
        }
    }
    if (bundleID)
        return runningApp(*bundleID);
    return std::nullopt;
}

void DesktopApps::activate(const RunningApp& app)
{
    m_windows.activate(app.window);
}

bool DesktopApps::openApp(const QString& bundleID)
{
    return m_launcher.openApplication(desktopAppID(bundleID));
}

void DesktopApps::install(SendCoordinator& coordinator)
{
    coordinator.hostingApplication = [this](std::optional<qint32> pid, const std::optional<QString>& bundleID) {
        return hostingApplication(pid, bundleID);
    };
    coordinator.runningByPID = [this](qint32 pid) { return appOfPID(pid); };
    coordinator.activate = [this](const RunningApp& app) { activate(app); };
    coordinator.running = [this](const QString& bundleID) { return runningApp(bundleID); };
    coordinator.open = [this](const QString& bundleID) { return openApp(bundleID); };
}

} // namespace input
