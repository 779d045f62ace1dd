#include "sessions/AntigravityActivityMonitor.h"

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "sessions/ToolProcess.h"
#include "sessions/TailCache.h"

#include <QDir>

namespace {

AgentSession working(const QString& conversationID, const QDateTime& since)
{
    AgentSession s;
    s.id = QStringLiteral("antigravity.") + conversationID;
    s.name = QStringLiteral("Antigravity");
    s.detail = QStringLiteral("Working");
    s.state = AgentSession::State::Busy;
    s.since = since;
    s.threadID = QStringLiteral("antigravity:") + conversationID;
    return s;
}

// The transcript of a conversation: only its modification time is ever read.
std::optional<FileStamp> transcriptStamp(const QString& brain, const QString& conversationID)
{
    if (conversationID.isEmpty() || conversationID.contains(QLatin1Char('/')) || conversationID == QLatin1String(".")
        || conversationID == QLatin1String(".."))
        return std::nullopt;
    return FileStamp::of(brain + QLatin1Char('/') + conversationID + QStringLiteral("/.system_generated/logs/transcript.jsonl"));
}

} // namespace

AntigravityActivityMonitor::Paths AntigravityActivityMonitor::Paths::inHome(const QString& home)
{
    return Paths{home + QStringLiteral("/.gemini/antigravity/conversation_summaries.db"), home + QStringLiteral("/.gemini/antigravity/brain")};
}

AntigravityActivityMonitor::AntigravityActivityMonitor(Paths paths, platform::Clock& clock,
                                                       platform::TimerSource& timers, LaunchDate launchDate,
                                                       std::chrono::milliseconds interval, QObject* parent)
    : AgentActivityMonitor(clock, timers, interval, parent)
    , m_paths(std::move(paths))
    , m_launchDate(std::move(launchDate))
{
}

void AntigravityActivityMonitor::read()
{
    const Paths paths = m_paths;
    const QDateTime now = clock().now();
    const LaunchDate launchDate = m_launchDate;
    readAndPublish([paths, now, launchDate] {
        return scan(paths, now, staleAfter, launchDate ? launchDate() : std::nullopt);
    });
}

AgentSession AntigravityActivityMonitor::session(const AntigravityConversations::Row& row, const QDateTime& since)
{
    AgentSession s = working(row.id, since);
    s.name = row.displayTitle();
    s.projectPath = row.workspace;
    return s;
}

std::optional<QDateTime> AntigravityActivityMonitor::launchDateFromProc()
{
    return ToolProcess::launchDate(QStringLiteral("antigravity"));
}

QList<AgentSession> AntigravityActivityMonitor::scan(const Paths& paths, const QDateTime& now,
                                                     std::chrono::seconds staleAfter,
                                                     const std::optional<QDateTime>& launchedAt,
                                                     std::chrono::seconds workingFor)
{
    if (!launchedAt)
        return {};
    const QList<AntigravityConversations::Row> rows = AntigravityConversations::rows(paths.database);
    const QHash<QString, AntigravityConversations::Row> byID = AntigravityConversations::index(rows);

    // Each working row renews its top-level conversation: by its own last change or by the
    // last write of its transcript, whichever is later. What was renewed before this launch of
    // Antigravity belongs to a run that ended with the one before.
    QHash<QString, QDateTime> renewed;
    for (const AntigravityConversations::Row& row : rows) {
        if (!AntigravityConversations::isWorkingStatus(row.status))
            continue;
        QDateTime latest = row.lastModified;
        if (const std::optional<FileStamp> written = transcriptStamp(paths.brain, row.id))
            latest = std::max(latest, written->modified());
        QDateTime& top = renewed[AntigravityConversations::root(row, byID).id];
        if (!top.isValid() || latest > top)
            top = latest;
    }
    QList<AgentSession> sessions;
    for (const AntigravityConversations::Row& row : AntigravityConversations::workingRoots(rows)) {
        const QDateTime last = renewed.value(row.id);
        if (last.isValid() && last >= *launchedAt && last.msecsTo(now) <= qint64(workingFor.count()) * 1000)
            sessions.append(session(row, row.lastModified));
    }

    // Only the most recently written transcript of all conversations counts.
    QString newestID;
    std::optional<FileStamp> newest;
    const QStringList entries = QDir(paths.brain).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                            QDir::Name);
    for (const QString& entry : entries) {
        const std::optional<FileStamp> stamp = transcriptStamp(paths.brain, entry);
        if (stamp && (!newest || stamp->modifiedNs > newest->modifiedNs)) {
            newest = stamp;
            newestID = entry;
        }
    }
    if (!newest || newest->modified() < *launchedAt || newest->modified().msecsTo(now) > qint64(staleAfter.count()) * 1000)
        return sessions;

    const QDateTime written = newest->modified();
    const auto row = byID.constFind(newestID);
    AgentSession fromTranscript = row != byID.cend() ? session(AntigravityConversations::root(*row, byID), written)
                                                     : working(newestID, written);
    const bool listed = std::any_of(sessions.cbegin(), sessions.cend(),
                                    [&](const AgentSession& s) { return s.id == fromTranscript.id; });
    if (!listed)
        sessions.append(std::move(fromTranscript));
    return sessions;
}

#include "moc_AntigravityActivityMonitor.cpp"
