#include "sessions/CodexActivityMonitor.h"

#include "core/Sqlite.h"
#include "core/TextFormats.h"
#include "platform/Clock.h"
#include "sessions/TurnState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const char* const threadQuery = "SELECT id, rollout_path, cwd, title, updated_at_ms FROM threads\n"
                                "WHERE archived = 0 AND thread_source = 'user' AND rollout_path != ''\n"
                                "ORDER BY updated_at_ms DESC LIMIT 8";
// The thread and its folder in one statement, so a row written between two
// queries cannot pair one thread with another's folder.
const char* const desktopQuery = "SELECT source_updated_at, display_title, thread_id, cwd\n"
                                 "FROM local_thread_catalog ORDER BY source_updated_at DESC LIMIT 1";
const char* const desktopQueryWithoutFolder = "SELECT source_updated_at, display_title, thread_id\n"
                                              "FROM local_thread_catalog ORDER BY source_updated_at DESC LIMIT 1";
const QString codexBundleID = QStringLiteral("com.openai.codex");

QString expandTilde(const QString& path, const QString& home)
{
    if (path == QLatin1String("~"))
        return home;
    if (path.startsWith(QLatin1String("~/")))
        return home + path.mid(1);
    return path;
}

QString codexFolderName(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || path.size() == 1 ? path : path.mid(slash + 1);
}

AgentSession codexSession(const QString& threadID)
{
    AgentSession s;
    s.id = QStringLiteral("codex.") + threadID;
    s.threadID = QStringLiteral("codex:") + threadID;
    s.bundleID = codexBundleID;
    return s;
}

} // namespace

CodexActivityMonitor::Stores CodexActivityMonitor::Stores::inHome(const QString& home)
{
    return Stores{home + QStringLiteral("/.codex/state_5.sqlite"), home + QStringLiteral("/.codex/sqlite/codex-dev.db"),
                  home};
}

CodexActivityMonitor::CodexActivityMonitor(Stores stores, platform::Clock& clock, platform::TimerSource& timers,
                                           std::chrono::milliseconds interval, std::chrono::milliseconds staleAfter,
                                           QObject* parent)
    : AgentActivityMonitor(clock, timers, interval, parent), m_stores(std::move(stores)), m_staleAfter(staleAfter)
{
}

void CodexActivityMonitor::read()
{
    const Stores stores = m_stores;
    const QDateTime now = clock().now();
    const std::chrono::milliseconds staleAfter = m_staleAfter;
    readAndPublish([stores, now, staleAfter] { return scan(stores, now, staleAfter); });
}

QList<AgentSession> CodexActivityMonitor::scan(const Stores& stores, const QDateTime& now,
                                               std::chrono::milliseconds staleAfter)
{
    QList<AgentSession> sessions;
    QSet<QString> listed;

    if (const SqliteDatabase database = openReadOnlyDatabase(stores.stateStore)) {
        for (const QStringList& row : queryRows(database.get(), QString::fromLatin1(threadQuery), 5)) {
            const QString& threadID = row[0];
            const QString rollout = expandTilde(row[1], stores.home);
            const QString& cwd = row[2];
            const QString& title = row[3];

            const std::optional<FileStamp> stamp = FileStamp::of(rollout);
            if (!stamp)
                continue;
            const QDateTime modified = stamp->modified();
            const std::optional<QString> line =
                eventCache().value(rollout, [&](const QDateTime&) { return ClaudeTurnState::lastCodexEvent(rollout); });
            std::optional<ClaudeTurnState::Reading> reading;
            if (line)
                reading = parseRolloutLine(*line, modified, now);
            if (!reading) {
                // Being written although no task event was found.
                if (modified.msecsTo(now) > staleAfter.count())
                    continue;
                reading = ClaudeTurnState::Reading{AgentSession::State::Busy, modified};
            }
            if (reading->state == AgentSession::State::Idle && reading->since.msecsTo(now) > idleListingSeconds * 1000)
                continue;

            listed.insert(threadID);
            AgentSession s = codexSession(threadID);
            s.name = title.isEmpty() ? QStringLiteral("Codex") : shortTitle(title);
            const QString folder = cwd.isEmpty() ? QString() : codexFolderName(cwd);
            s.detail = folder.isEmpty() ? QStringLiteral("Codex") : QStringLiteral("Codex · ") + folder;
            s.state = reading->state;
            s.since = reading->since;
            s.interrupted = reading->interrupted;
            if (!cwd.isEmpty())
                s.projectPath = cwd;
            sessions.append(std::move(s));
        }
    }

    if (const std::optional<DesktopThread> desktop = latestDesktopThread(stores.desktopStore)) {
        if (!listed.contains(desktop->threadID) && desktop->updated.msecsTo(now) <= staleAfter.count()) {
            AgentSession s = codexSession(desktop->threadID);
            s.name = desktop->title;
            s.detail = QStringLiteral("Working");
            s.state = AgentSession::State::Busy;
            s.since = desktop->updated;
            s.projectPath = desktop->cwd;
            sessions.append(std::move(s));
        }
    }

    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AgentSession& a, const AgentSession& b) { return a.since > b.since; });
    return sessions;
}

std::optional<ClaudeTurnState::Reading>
CodexActivityMonitor::parseRolloutLine(const QString& line, const QDateTime& modified, const QDateTime& now)
{
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue payload = object.value(QLatin1String("payload"));
    const QJsonValue type = payload.toObject().value(QLatin1String("type"));
    if (!payload.isObject() || !type.isString())
        return std::nullopt;

    QDateTime at = modified;
    if (const QJsonValue stamp = object.value(QLatin1String("timestamp")); stamp.isString()) {
        if (const std::optional<QDateTime> parsed = parseISO8601Date(stamp.toString()))
            at = *parsed;
    }
    const QString kind = type.toString();
    const bool running = modified.msecsTo(now) <= ClaudeTurnState::runningWindowSeconds * 1000;
    // A question to the person waits for its answer, the call's output; after the output
    // the turn runs on.
    const QJsonObject fields = payload.toObject();
    const QJsonValue name = fields.value(QLatin1String("name"));
    const bool question = kind == QLatin1String("function_call") && name == QJsonValue(QLatin1String("request_user_input"));
    if (question || kind == QLatin1String("task_started") || kind == QLatin1String("function_call_output")) {
        if (!running)
            return ClaudeTurnState::Reading{AgentSession::State::Idle, modified};
        return ClaudeTurnState::Reading{question ? AgentSession::State::Waiting : AgentSession::State::Busy, at};
    }
    if (kind == QLatin1String("task_complete"))
        return ClaudeTurnState::Reading{AgentSession::State::Idle, at};
    // Codex is back at its prompt after any abort; only the person's own stop, not a task
    // another one replaced or a review that ended, is an interrupted turn.
    if (kind == QLatin1String("turn_aborted"))
        return ClaudeTurnState::Reading{AgentSession::State::Idle, at,
                                        fields.value(QLatin1String("reason")) == QJsonValue(QLatin1String("interrupted"))};
    return std::nullopt;
}

std::optional<CodexActivityMonitor::DesktopThread> CodexActivityMonitor::latestDesktopThread(const QString& desktopStore)
{
    const SqliteDatabase database = openReadOnlyDatabase(desktopStore);
    if (!database)
        return std::nullopt;
    QList<QStringList> rows = queryRows(database.get(), QString::fromLatin1(desktopQuery), 4);
    if (rows.isEmpty()) {
        // A database without the folder column still names its newest thread.
        rows = queryRows(database.get(), QString::fromLatin1(desktopQueryWithoutFolder), 3);
        if (rows.isEmpty())
            return std::nullopt;
        rows.first().append(QString());
    }
    const QStringList& row = rows.first();
    // Seconds since 1970 as a decimal number, nothing before or after it.
    const QString& updated = row[0];
    bool ok = false;
    const double seconds = updated.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || std::fabs(seconds) > 1e12 || updated.front().isSpace()
        || updated.back().isSpace())
        return std::nullopt;
    DesktopThread thread;
    thread.updated = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), Qt::UTC);
    thread.title = row[1].isEmpty() ? QStringLiteral("Codex") : row[1];
    thread.threadID = row[2];
    if (!row[3].isEmpty())
        thread.cwd = row[3];
    return thread;
}

TailCache<QString>& CodexActivityMonitor::eventCache()
{
    static TailCache<QString> cache;
    return cache;
}

#include "moc_CodexActivityMonitor.cpp"
