#pragma once

// The working conversations of Antigravity. Every two seconds the monitor reads
// Antigravity's conversation summaries and its brain folder off the GUI thread
// and lists, as busy, each top-level conversation whose run (or a sub-agent's
// run) works, plus the conversation whose transcript was written last when
// that was within the last 45 s.

#include "core/BackgroundRead.h"
#include "sessions/AgentActivityMonitor.h"
#include "sessions/AntigravityRoots.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>

namespace platform {
class Clock;
class TimerHandle;
class TimerSource;
}

class AntigravityActivityMonitor final : public AgentActivityMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{2000};
    static constexpr std::chrono::seconds staleAfter{45};

    struct Paths {
        QString database; // ".gemini/antigravity/conversation_summaries.db"
        QString brain;    // ".gemini/antigravity/brain", one folder per conversation

        static Paths inHome(const QString& home);
    };

    AntigravityActivityMonitor(Paths paths, platform::Clock& clock, platform::TimerSource& timers,
                               std::chrono::milliseconds interval = defaultInterval, QObject* parent = nullptr);
    ~AntigravityActivityMonitor() override;

    void start() override;
    void stop() override;
    void refresh();

    static QList<AgentSession> scan(const Paths& paths, const QDateTime& now, std::chrono::seconds staleAfter);
    static AgentSession session(const AntigravityConversations::Row& row, const QDateTime& since);

private:
    Paths m_paths;
    platform::Clock& m_clock;
    platform::TimerSource& m_timers;
    std::chrono::milliseconds m_interval;
    std::unique_ptr<platform::TimerHandle> m_timer;
    BackgroundRead<QList<AgentSession>> m_reader;
};
