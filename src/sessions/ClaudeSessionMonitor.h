#pragma once

// The live sessions of one Claude Code profile. A running agent keeps one JSON
// record per process in the profile's "sessions" folder; the monitor lists the
// records of live processes. A record without its own status takes its state
// from the tail of the conversation's transcript in the sibling "projects"
// folder. Changes of the folder's entries are picked up within a fraction of a
// second; every five seconds everything is read again, since a process can end
// without touching its record.

#include "sessions/AgentActivityMonitor.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class ClaudeProfile;
class QFileSystemWatcher;

namespace platform {
class Clock;
class TimerHandle;
class TimerSource;
}

class ClaudeSessionMonitor final : public AgentActivityMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultLivenessInterval{5000};
    static constexpr std::chrono::milliseconds debounceDelay{120};

    // directory: a profile's "sessions" folder. The clock dates each scan; the
    // timer source makes the liveness timer and the debounce.
    ClaudeSessionMonitor(QString directory, platform::Clock& clock, platform::TimerSource& timers,
                         std::chrono::milliseconds livenessInterval = defaultLivenessInterval, QObject* parent = nullptr);
    // The monitor of a profile: its configuration folder's "sessions".
    static std::unique_ptr<ClaudeSessionMonitor> forProfile(const ClaudeProfile& profile, platform::Clock& clock,
                                                            platform::TimerSource& timers);
    ~ClaudeSessionMonitor() override;

    const QString& directory() const { return m_directory; }


    // The sessions of the live records in directory, latest since first.
    // projects: the profile's transcripts folder, when there is one.
    static QList<AgentSession> scan(const QString& directory, const std::optional<QString>& projects, const QDateTime& now);
    // The session of one record file, or none (unreadable, malformed, or its process ended).
    static std::optional<AgentSession> readSession(const QString& name, const QString& directory,
                                                   const std::optional<QString>& projects, const QDateTime& now);

private:
    void read() override;
    // Watches the folder's entries.
    void startWatching() override;
    void stopWatching() override;
    void scheduleRefresh();

    QString m_directory;
    std::unique_ptr<QFileSystemWatcher> m_watch;
    std::unique_ptr<platform::TimerHandle> m_debounce;
};
