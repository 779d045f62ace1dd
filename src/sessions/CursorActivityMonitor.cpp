#include "sessions/CursorActivityMonitor.h"

#include "core/Sqlite.h"
#include "platform/Clock.h"
#include "sessions/ToolProcess.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

const char* const headerQuery =
    "SELECT value FROM composerHeaders WHERE isArchived = 0 ORDER BY recency DESC LIMIT 40";
const QString cursorBundleID = QStringLiteral("com.todesktop.230313mzl4w4u92");

// A JSON number as milliseconds since 1970; anything else (an ISO string included) is none.
std::optional<QDateTime> dateFromMilliseconds(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::fabs(value.toDouble()) > 1e15)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(value.toDouble())), Qt::UTC);
}

} // namespace

CursorActivityMonitor::CursorActivityMonitor(QString store, FolderReader folders, LaunchDate launchDate,
                                             platform::Clock& clock, platform::TimerSource& timers,
                                             std::chrono::milliseconds interval, std::chrono::seconds staleAfter,
                                             QObject* parent)
    : AgentActivityMonitor(clock, timers, interval, parent)
    , m_store(std::move(store))
    , m_readFolders(std::move(folders))
    , m_launchDate(std::move(launchDate))
    , m_staleAfter(staleAfter)
{
}

QString CursorActivityMonitor::storeIn(const QString& configHome)
{
    return configHome + QStringLiteral("/Cursor/User/globalStorage/state.vscdb");
}

std::optional<QDateTime> CursorActivityMonitor::launchDateFromProc()
{
    return ToolProcess::launchDate(QStringLiteral("cursor"));
}

void CursorActivityMonitor::read()
{
    const QDateTime now = clock().now();
    const bool needsFolders = !m_foldersReadAt.isValid() || m_foldersReadAt.secsTo(now) > foldersMaxAgeSeconds;
    FolderMap folders = m_folders;
    const QString store = m_store;
    const std::chrono::seconds staleAfter = m_staleAfter;
    const FolderReader readFolders = m_readFolders;
    const LaunchDate launchDate = m_launchDate;
    readInBackground([=, this]() mutable -> Delivery {
        // Whether Cursor runs is read here too: it walks /proc.
        const std::optional<QDateTime> running = launchDate ? launchDate() : std::nullopt;
        // Nothing of a closed Cursor is listed: neither its database nor its workspaces are
        // read, and the folder map stays as old as it is, to be read when Cursor runs again.
        if (!running)
            return [this] { publish({}); };
        if (needsFolders && readFolders)
            folders = readFolders();
        QList<AgentSession> sessions = scan(store, running, now, folders, staleAfter);
        return [this, sessions = std::move(sessions), folders = std::move(folders)]() mutable {
            m_folders = std::move(folders);
            m_foldersReadAt = clock().now();
            publish(std::move(sessions));
        };
    });
}

QList<AgentSession> CursorActivityMonitor::scan(const QString& store, const std::optional<QDateTime>& running,
                                                const QDateTime& now, const FolderMap& folders,
                                                std::chrono::seconds staleAfter)
{
    QList<AgentSession> sessions;
    const SqliteDatabase database = openReadOnlyDatabase(store);
    if (!database)
        return sessions;
    for (const QString& header : queryColumn(database.get(), QString::fromLatin1(headerQuery))) {
        if (std::optional<AgentSession> session = sessionFromHeader(header, running, now, folders, staleAfter))
            sessions.append(std::move(*session));
    }
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AgentSession& a, const AgentSession& b) { return a.since > b.since; });
    return sessions;
}

std::optional<AgentSession> CursorActivityMonitor::sessionFromHeader(const QString& json,
                                                                     const std::optional<QDateTime>& running,
                                                                     const QDateTime& now, const FolderMap& folders,
                                                                     std::chrono::seconds staleAfter)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject header = document.object();
    const QJsonValue composerID = header.value(QLatin1String("composerId"));
    if (!composerID.isString())
        return std::nullopt;
    const QString id = composerID.toString();

    const QJsonValue blocking = header.value(QLatin1String("hasBlockingPendingActions"));
    const QJsonValue plan = header.value(QLatin1String("hasPendingPlan"));
    const bool needsYou = (blocking.isBool() && blocking.toBool()) || (plan.isBool() && plan.toBool());

    const std::optional<QDateTime> unfinished = dateFromMilliseconds(header.value(QLatin1String("unfinishedRunAt")));
    std::optional<QDateTime> lastUpdated =
        dateFromMilliseconds(header.value(QLatin1String("conversationCheckpointLastUpdatedAt")));
    if (!lastUpdated)
        lastUpdated = dateFromMilliseconds(header.value(QLatin1String("lastUpdatedAt")));

    // Nothing is live while Cursor is closed, nor when its last activity predates this launch
    // of Cursor (the run ended with the previous one). A run counts while its last activity
    // lies within the stale limit; a question waits for as long as this launch of Cursor
    // flags it, however long the person takes to answer.
    std::optional<QDateTime> lastActivity = lastUpdated ? lastUpdated : unfinished;
    if (!lastActivity)
        lastActivity = dateFromMilliseconds(header.value(QLatin1String("createdAt")));
    if (!running || !lastActivity || *lastActivity < *running)
        return std::nullopt;
    const bool isRunning =
        unfinished.has_value() && lastActivity->msecsTo(now) <= qint64(staleAfter.count()) * 1000;
    if (!isRunning && !needsYou)
        return std::nullopt;

    AgentSession s;
    s.id = QStringLiteral("cursor.") + id;
    const QJsonValue name = header.value(QLatin1String("name"));
    s.name = name.isString() ? name.toString() : QStringLiteral("Untitled chat");
    const QJsonValue subtitle = header.value(QLatin1String("subtitle"));
    s.detail = subtitle.isString() ? subtitle.toString() : QStringLiteral("Cursor");
    s.state = needsYou ? AgentSession::State::Waiting : AgentSession::State::Busy;
    if (needsYou)
        s.waitingFor = QStringLiteral("needs your input");
    if (isRunning)
        s.since = *unfinished;
    else if (lastUpdated)
        s.since = *lastUpdated;
    else
        s.since = *lastActivity;
    s.bundleID = cursorBundleID;
    if (const auto it = folders.constFind(id); it != folders.cend())
        s.projectPath = *it;
    s.threadID = QStringLiteral("cursor:") + id;
    return s;
}

#include "moc_CursorActivityMonitor.cpp"
