#pragma once

// The working conversations of Antigravity. Every two seconds the monitor checks
// whether Antigravity runs and reads its conversation summaries and its brain
// folder, all off the GUI thread, and lists, as busy, each top-level
// conversation whose run (or a sub-agent's run) works and was renewed within
// workingStaleAfter, plus the conversation whose transcript was written last
// when that was within the last 45 s. While Antigravity is closed nothing is
// listed, and once it runs again nothing renewed before its launch counts: a run it
// left marked working when it quit or crashed is not one.

#include "sessions/AgentActivityMonitor.h"
#include "sessions/AntigravityRoots.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class Clock;
class TimerSource;
}

class AntigravityActivityMonitor final : public AgentActivityMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{2000};
    static constexpr std::chrono::seconds staleAfter{45};
    // How long a working run status counts with nothing renewed: neither the row nor the
    // transcript of a working conversation written. A working run writes its transcript at
    // every step (each model reply, each tool result); the longest quiet step is a terminal
    // command, which agents stop at 10 minutes. Fifteen minutes leaves room for a slow reply
    // after one; a status older than that was left behind by a run that ended without
    // saying so.
    static constexpr std::chrono::seconds workingStaleAfter{900};

    // When the running Antigravity was launched; none while it does not run. Called off the
    // GUI thread, with each read.
    using LaunchDate = std::function<std::optional<QDateTime>()>;
    // The start of a process of our user whose executable is named "antigravity" (walks /proc).
    static std::optional<QDateTime> launchDateFromProc();

    struct Paths {
        QString database; // ".gemini/antigravity/conversation_summaries.db"
        QString brain;    // ".gemini/antigravity/brain", one folder per conversation

        static Paths inHome(const QString& home);
    };

    AntigravityActivityMonitor(Paths paths, platform::Clock& clock, platform::TimerSource& timers,
                               LaunchDate launchDate = &launchDateFromProc,
                               std::chrono::milliseconds interval = defaultInterval, QObject* parent = nullptr);


    // The sessions as of now; none at all when Antigravity does not run (launchedAt none).
    static QList<AgentSession> scan(const Paths& paths, const QDateTime& now, std::chrono::seconds staleAfter,
                                    const std::optional<QDateTime>& launchedAt,
                                    std::chrono::seconds workingFor = workingStaleAfter);
    static AgentSession session(const AntigravityConversations::Row& row, const QDateTime& since);

private:
    void read() override;

    Paths m_paths;
    LaunchDate m_launchDate;
};
