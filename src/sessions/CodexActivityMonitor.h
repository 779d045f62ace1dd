#pragma once

// The live threads of Codex. Codex keeps its threads in a SQLite state database
// and writes each thread's events to a rollout file; every two seconds the
// monitor takes the newest user threads, reads the last task event of each
// rollout, and lists the threads that work or finished within the last 90 s.
// The Codex desktop app's own database adds its newest thread while that is
// being updated.

#include "sessions/AgentActivityMonitor.h"
#include "sessions/TailCache.h"
#include "sessions/TurnState.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

namespace platform {
class Clock;
class TimerSource;
}

class CodexActivityMonitor final : public AgentActivityMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{2000};
    static constexpr std::chrono::milliseconds defaultStaleAfter{8000};
    // An idle thread stays listed this long after its turn ended.
    static constexpr qint64 idleListingSeconds = 90;

    struct Stores {
        QString stateStore;   // Codex's thread database
        QString desktopStore; // the desktop app's database
        QString home;         // what a leading "~" of a rollout path stands for

        // ".codex/state_5.sqlite" and ".codex/sqlite/codex-dev.db" below home.
        static Stores inHome(const QString& home);
    };

    // The desktop app's newest thread, with its folder read in the same query.
    struct DesktopThread {
        QString title;
        QDateTime updated;
        QString threadID;
        std::optional<QString> cwd;
    };

    CodexActivityMonitor(Stores stores, platform::Clock& clock, platform::TimerSource& timers,
                         std::chrono::milliseconds interval = defaultInterval,
                         std::chrono::milliseconds staleAfter = defaultStaleAfter, QObject* parent = nullptr);

    const Stores& stores() const { return m_stores; }


    // The listed threads, latest since first.
    static QList<AgentSession> scan(const Stores& stores, const QDateTime& now, std::chrono::milliseconds staleAfter);
    // The reading of one rollout line: a started task, or a call's output, is busy
    // while the rollout changed within the running window, and a call of the tool that
    // asks the person ("request_user_input") waits meanwhile; a completed or aborted task
    // is idle, and a task the person interrupted (aborted for the reason "interrupted")
    // reads interrupted.
    static std::optional<ClaudeTurnState::Reading> parseRolloutLine(const QString& line, const QDateTime& modified,
                                                                    const QDateTime& now);
    static std::optional<DesktopThread> latestDesktopThread(const QString& desktopStore);

    // The process-wide cache of the last task event of each rollout.
    static TailCache<QString>& eventCache();

private:
    void read() override;

    Stores m_stores;
    std::chrono::milliseconds m_staleAfter;
};
