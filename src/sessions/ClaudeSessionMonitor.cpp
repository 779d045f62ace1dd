#include "sessions/ClaudeSessionMonitor.h"

#include "core/BoundedFile.h"
#include "core/ProcessCheck.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "claudeprofiles/ClaudeProfiles.h"
#include "sessions/ClaudeSessionRecord.h"
#include "sessions/TurnState.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>

#include <algorithm>
#include <exception>

namespace {

constexpr qint64 recordLimit = 1'048'576;

} // namespace

ClaudeSessionMonitor::ClaudeSessionMonitor(QString directory, platform::Clock& clock, platform::TimerSource& timers,
                                           std::chrono::milliseconds livenessInterval, QObject* parent)
    : AgentActivityMonitor(clock, timers, livenessInterval, parent), m_directory(std::move(directory))
{
}

std::unique_ptr<ClaudeSessionMonitor> ClaudeSessionMonitor::forProfile(const ClaudeProfile& profile,
                                                                       platform::Clock& clock,
                                                                       platform::TimerSource& timers)
{
    return std::make_unique<ClaudeSessionMonitor>(profile.configDirectory() + QStringLiteral("/sessions"), clock, timers);
}

ClaudeSessionMonitor::~ClaudeSessionMonitor() = default;

void ClaudeSessionMonitor::stopWatching()
{
    m_debounce.reset();
    m_watch.reset();
}

void ClaudeSessionMonitor::startWatching()
{
    // The watch sees entries added, removed or replaced; a record rewritten in
    // place shows up at the next liveness tick. A folder made after start() is
    // read by the ticks alone until the next start().
    if (!QFileInfo(m_directory).isDir())
        return;
    auto watch = std::make_unique<QFileSystemWatcher>();
    if (!watch->addPath(m_directory))
        return;
    connect(watch.get(), &QFileSystemWatcher::directoryChanged, this, [this] { scheduleRefresh(); });
    m_watch = std::move(watch);
}

void ClaudeSessionMonitor::scheduleRefresh()
{
    // A burst of events ends in one refresh, 0.12 s after the last one.
    m_debounce = timers().singleShot(debounceDelay, [this] { refresh(); });
}

void ClaudeSessionMonitor::read()
{
    const QString directory = m_directory;
    const QString projects = QFileInfo(directory).dir().filePath(QStringLiteral("projects"));
    const QDateTime now = clock().now();
    readAndPublish([directory, projects, now] { return scan(directory, projects, now); });
}

QList<AgentSession> ClaudeSessionMonitor::scan(const QString& directory, const std::optional<QString>& projects,
                                               const QDateTime& now)
{
    QList<AgentSession> sessions;
    const QStringList names = QDir(directory).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".json"), Qt::CaseSensitive))
            continue;
        if (std::optional<AgentSession> session = readSession(name, directory, projects, now))
            sessions.append(std::move(*session));
    }
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AgentSession& a, const AgentSession& b) { return a.since > b.since; });
    return sessions;
}

std::optional<AgentSession> ClaudeSessionMonitor::readSession(const QString& name, const QString& directory,
                                                              const std::optional<QString>& projects,
                                                              const QDateTime& now)
{
    QByteArray bytes;
    try {
        bytes = BoundedFile::read(directory + QLatin1Char('/') + name, recordLimit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    std::optional<ClaudeSessionRecord> record = ClaudeSessionRecord::parse(document.object(), now);
    if (!record)
        return std::nullopt;
    // The conversation id names the transcript file: a record whose id could
    // point elsewhere ("..", a "/") is not trusted at all.
    if (record->sessionID && !isSafePathComponent(*record->sessionID))
        return std::nullopt;
    if (!isProcessAlive(record->pid, record->startedAt))
        return std::nullopt;
    if (record->hasStatus || !projects || !record->sessionID)
        return record->session;

    const QString slug = ClaudeTurnState::projectSlug(record->cwd);
    if (!isSafePathComponent(slug))
        return record->session;
    const QString transcript = *projects + QLatin1Char('/') + slug + QLatin1Char('/') + *record->sessionID
                             + QStringLiteral(".jsonl");
    if (const std::optional<ClaudeTurnState::Reading> reading = ClaudeTurnState::reading(transcript, now)) {
        AgentSession session = record->session.withState(reading->state, reading->since);
        session.interrupted = reading->interrupted;
        return session;
    }
    return record->session;
}

#include "moc_ClaudeSessionMonitor.cpp"
