#include "sessions/AntigravityActivityMonitor.h"

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "sessions/TailCache.h"

#include <QDir>
#include <QPointer>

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

} // namespace

AntigravityActivityMonitor::Paths AntigravityActivityMonitor::Paths::inHome(const QString& home)
{
    return Paths{home + QStringLiteral("/.gemini/antigravity/conversation_summaries.db"), home + QStringLiteral("/.gemini/antigravity/brain")};
}

AntigravityActivityMonitor::AntigravityActivityMonitor(Paths paths, platform::Clock& clock,
                                                       platform::TimerSource& timers,
                                                       std::chrono::milliseconds interval, QObject* parent)
    : AgentActivityMonitor(parent)
    , m_paths(std::move(paths))
    , m_clock(clock)
    , m_timers(timers)
    , m_interval(interval)
{
}

AntigravityActivityMonitor::~AntigravityActivityMonitor()
{
    stop();
}

void AntigravityActivityMonitor::start()
{
    stop();
    refresh();
    m_timer = m_timers.repeating(m_interval, [this] { refresh(); });
}

void AntigravityActivityMonitor::stop()
{
    m_reader.cancel();
    m_timer.reset();
}

void AntigravityActivityMonitor::refresh()
{
    const Paths paths = m_paths;
    const QDateTime now = m_clock.now();
    QPointer<AntigravityActivityMonitor> self(this);
    m_reader.run([paths, now] { return scan(paths, now, staleAfter); },
                 [self](QList<AgentSession> sessions) {
                     if (self)
                         self->publish(std::move(sessions));
                 });
}

AgentSession AntigravityActivityMonitor::session(const AntigravityConversations::Row& row, const QDateTime& since)
{
    AgentSession s = working(row.id, since);
    s.name = row.displayTitle();
    s.projectPath = row.workspace;
    return s;
}

QList<AgentSession> AntigravityActivityMonitor::scan(const Paths& paths, const QDateTime& now,
                                                     std::chrono::seconds staleAfter)
{
    const QList<AntigravityConversations::Row> rows = AntigravityConversations::rows(paths.database);
    const QHash<QString, AntigravityConversations::Row> byID = AntigravityConversations::index(rows);
    QList<AgentSession> sessions;
    for (const AntigravityConversations::Row& row : AntigravityConversations::workingRoots(rows))
        sessions.append(session(row, row.lastModified));

    // Only the most recently written transcript of all conversations counts.
    QString newestID;
    std::optional<FileStamp> newest;
    const QStringList entries = QDir(paths.brain).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                            QDir::Name);
    for (const QString& entry : entries) {
        const std::optional<FileStamp> stamp =
            FileStamp::of(paths.brain + QLatin1Char('/') + entry + QStringLiteral("/.system_generated/logs/transcript.jsonl"));
        if (stamp && (!newest || stamp->modifiedNs > newest->modifiedNs)) {
            newest = stamp;
            newestID = entry;
        }
    }
    if (!newest || newest->modified().msecsTo(now) > qint64(staleAfter.count()) * 1000)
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
