#include "sessions/SessionLocator.h"

#include "platform/Desktops.h"
#include "platform/ProcessInfo.h"
#include "platform/Terminals.h"
#include "providers/DesktopApps.h"

#include <QFileInfo>
#include <QHash>

namespace {

struct Candidate {
    platform::WindowInfo window;
    int index = 0;
};

// The candidate a session's place names: a window on the current desktop first, else
// the one with the lowest window id; windows on every desktop only when the owner has
// no other (they would otherwise always win as "on the current desktop").
std::optional<Candidate> choose(const QList<Candidate>& candidates, int active)
{
    for (const bool sticky : {false, true}) {
        std::optional<Candidate> lowest;
        for (const Candidate& c : candidates) {
            if (c.window.isSticky() != sticky)
                continue;
            if (c.index == active && !sticky)
                return c;
            if (!lowest || c.window.number < lowest->window.number)
                lowest = c;
        }
        if (lowest)
            return lowest;
    }
    return std::nullopt;
}

} // namespace

SessionLocator::SessionLocator(platform::Desktops& desktops, platform::WindowList& windows, Ancestry ancestry,
                               Terminals terminals)
    : m_desktops(desktops)
    , m_windows(windows)
    , m_ancestry(ancestry ? std::move(ancestry) : Ancestry(&parentPID))
    , m_terminals(std::move(terminals))
{
    if (!m_terminals.terminalOf)
        m_terminals.terminalOf = [](qint32 pid) { return platform::proc::controllingTerminal(pid_t(pid)); };
    if (!m_terminals.heldPtys) {
        m_terminals.heldPtys = [](qint32 pid) { return platform::proc::heldPtys(pid_t(pid)); };
    }
    if (!m_terminals.programOf) {
        m_terminals.programOf = [](qint32 pid) {
            if (const std::optional<QString> exe = platform::proc::executablePath(pid_t(pid)))
                return QFileInfo(*exe).fileName();
            const std::optional<QStringList> args = platform::proc::arguments(pid_t(pid));
            return args && !args->isEmpty() ? QFileInfo(args->first()).fileName() : QString();
        };
    }
    if (!m_terminals.childrenOf) {
        m_terminals.childrenOf = [](qint32 pid) {
            QList<qint32> list;
            for (const pid_t child : platform::proc::children(pid_t(pid)))
                list.append(qint32(child));
            return list;
        };
    }
}

QList<qint32> SessionLocator::parentPID(qint32 pid)
{
    QList<qint32> chain;
    for (const pid_t id : platform::proc::ancestry(pid_t(pid), 32))
        chain.append(qint32(id));
    return chain;
}

bool SessionLocator::isAvailable() const
{
    return m_desktops.isAvailable() && m_windows.isAvailable();
}

bool SessionLocator::matchesBundleID(const QString& appID, const QString& bundleID)
{
    if (appID.isEmpty() || bundleID.isEmpty())
        return false;
    return appID.compare(bundleID, Qt::CaseInsensitive) == 0 ||
           appID.compare(desktopAppID(bundleID), Qt::CaseInsensitive) == 0;
}

QList<RunningApplication> SessionLocator::runningApplications() const
{
    QList<RunningApplication> apps;
    QHash<qint32, qsizetype> byPID;
    for (const platform::WindowInfo& window : m_windows.windows()) {
        if (window.ownerPID <= 0)
            continue;
        qsizetype at = byPID.value(window.ownerPID, -1);
        if (at < 0) {
            at = apps.size();
            byPID.insert(window.ownerPID, at);
            RunningApplication app;
            app.pid = window.ownerPID;
            apps.append(app);
        }
        RunningApplication& app = apps[at];
        if (app.appID.isEmpty())
            app.appID = window.appID;
        app.regular = app.regular || window.normal;
        app.windows.append(window.number);
    }
    return apps;
}

std::optional<SessionPlace> SessionLocator::place(std::optional<qint32> pid, const std::optional<QString>& bundleID) const
{
    if (!isAvailable())
        return std::nullopt;
    const std::optional<platform::Desktops::State> state = m_desktops.read();
    if (!state || state->count < 1)
        return std::nullopt;

    // Application windows only: docks, panels, menus and the desktop never host a session.
    QHash<qint32, QList<platform::WindowInfo>> byOwner;
    QList<qint32> ownerOrder;
    for (const platform::WindowInfo& window : m_windows.windows()) {
        if (!window.normal || window.ownerPID <= 0)
            continue;
        if (!byOwner.contains(window.ownerPID))
            ownerOrder.append(window.ownerPID);
        byOwner[window.ownerPID].append(window);
    }

    std::optional<qint32> owner;
    if (pid) {
        for (const qint32 id : m_ancestry(*pid)) {
            if (byOwner.contains(id)) {
                owner = id;
                break;
            }
        }
    }
    if (!owner && bundleID) {
        for (const qint32 id : std::as_const(ownerOrder)) {
            const QList<platform::WindowInfo>& windows = byOwner[id];
            if (std::any_of(windows.begin(), windows.end(),
                            [&](const platform::WindowInfo& w) { return matchesBundleID(w.appID, *bundleID); })) {
                owner = id;
                break;
            }
        }
    }
    if (!owner)
        return std::nullopt;

    QList<Candidate> candidates;
    for (const platform::WindowInfo& window : std::as_const(byOwner[*owner])) {
        if (window.isSticky())
            candidates.append({window, state->current});
        else if (window.desktop >= 0 && window.desktop < state->count)
            candidates.append({window, window.desktop});
        // A window on no desktop (or one past the count) is skipped.
    }
    const std::optional<Candidate> chosen = choose(candidates, state->current);
    if (!chosen)
        return std::nullopt;
    return SessionPlace{chosen->index, state->count, *owner, chosen->window.number};
}

std::optional<RunningApplication> SessionLocator::hostingApplication(std::optional<qint32> pid,
                                                                     const std::optional<QString>& bundleID) const
{
    const QList<RunningApplication> apps = runningApplications();
    if (pid) {
        for (const qint32 id : m_ancestry(*pid)) {
            const auto app = std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.pid == id; });
            if (app == apps.end() || app->appID.isEmpty())
                continue;
            if (app->regular)
                return *app;
        }
    }
    if (bundleID) {
        for (const RunningApplication& app : apps)
            if (matchesBundleID(app.appID, *bundleID))
                return app;
    }
    return std::nullopt;
}

SessionLocator::TerminalWindow SessionLocator::terminalWindow(qint32 pid) const
{
    if (pid <= 0 || !m_windows.isAvailable())
        return {};
    QHash<qint32, QList<platform::WindowInfo>> byOwner;
    for (const platform::WindowInfo& window : m_windows.windows()) {
        if (window.normal && window.ownerPID > 0)
            byOwner[window.ownerPID].append(window);
    }
    const QList<qint32> chain = m_ancestry(pid);
    qsizetype at = 0;
    while (at < chain.size() && !byOwner.contains(chain.at(at)))
        ++at;
    // A process that owns its own window is no session in a terminal.
    if (at == 0)
        return {};
    const bool inWindow = at < chain.size();

    // Who serves the session's terminal: the nearest of its ancestors, up to the window's
    // owner, that holds the master end of its pseudo-terminal.
    const std::optional<quint64> sessionTerminal = m_terminals.terminalOf(pid);
    const std::optional<quint32> pty = sessionTerminal ? platform::proc::ptyNumber(*sessionTerminal) : std::nullopt;
    qsizetype holder = -1;
    if (pty) {
        const qsizetype last = inWindow ? at : chain.size() - 1;
        for (qsizetype i = 1; i <= last && holder < 0; ++i) {
            const std::optional<QList<quint32>> held = m_terminals.heldPtys(chain.at(i));
            if (held && held->contains(*pty))
                holder = i;
        }
    }
    const auto multiplexed = [&](TerminalWindow found) {
        found.kind = TerminalWindow::Kind::multiplexed;
        found.serverPID = chain.at(holder);
        found.server = m_terminals.programOf(found.serverPID);
        found.pty = *pty;
        return found;
    };

    if (!inWindow)
        return holder > 0 ? multiplexed({}) : TerminalWindow();
    const qint32 owner = chain.at(at);
    const QList<platform::WindowInfo>& windows = byOwner[owner];
    platform::AppWindow described;
    described.window = windows.first().number;
    described.pid = owner;
    described.appClass = windows.first().appID;
    if (!platform::isTerminalWindow(described))
        return {};

    TerminalWindow found;
    found.kind = TerminalWindow::Kind::unknown;
    found.ownerPID = owner;
    found.appID = windows.first().appID;
    if (holder < 0) {
        found.kind = TerminalWindow::Kind::unconfirmed;
        return found;
    }
    if (holder < at)
        return multiplexed(found);
    // The terminal's child on the way to the session runs on the terminal the window shows.
    const std::optional<quint64> own = m_terminals.terminalOf(chain.at(at - 1));
    if (!own || windows.size() != 1)
        return found;
    for (const qint32 child : m_terminals.childrenOf(owner)) {
        const std::optional<quint64> tty = m_terminals.terminalOf(child);
        if (tty && *tty != *own)
            return found; // another tab, split or window of the same process
    }
    found.kind = TerminalWindow::Kind::found;
    found.window = windows.first().number;
    return found;
}
