#pragma once

// Whether an agent tool's own program runs, from the process table.

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>

// What the processes of one user run, read from a /proc tree and kept per process, so a
// look at the table reads only what is new: each walk lists the tree and reads the owner,
// program and start of a process it has not seen, or has not seen for a while. A process is
// known by its pid and the inode number its folder is listed with: the kernel makes a new
// folder for each process, so a pid used again by another process comes with another number
// and is read as new (as is a pid that was missing from a listing). Safe from any thread;
// every call walks the tree once.
//
// A process may still replace its program (exec) after it was read: one that was younger than
// settleTime when it was read is read again at the next walk (a launcher execs its program at
// once, a wrapper script within moments), and every other one at least every recheckAfter.
class ToolProcessTable {
public:
    static constexpr std::chrono::seconds settleTime{10};
    static constexpr std::chrono::seconds recheckAfter{30};

    using Now = std::function<QDateTime()>;

    // root: a /proc tree ("<root>/<pid>/exe", "<root>/<pid>/stat", "<root>/stat" for the boot
    // time); a process counts when its "<root>/<pid>" folder is owned by user.
    ToolProcessTable(QString root, uid_t user, Now now);
    // "/proc", the effective user and the system clock: one table the monitors share, never
    // destroyed (a background read may still use it while the application ends).
    static ToolProcessTable& forCurrentUser();

    // The start of the earliest process of the user whose executable is named name (any case):
    // none when no such process runs, the distant past when no start can be read.
    std::optional<QDateTime> launchDate(const QString& name);

    // Processes whose program and start the last walk read (tests).
    int lastReadCount() const;

private:
    struct Process {
        ino_t inode = 0;                  // the number its folder was listed with
        bool own = false;
        QString program;                  // the executable's file name; empty when unreadable
        std::optional<qint64> startTicks; // field 22 of stat: clock ticks after boot
        QDateTime readAt;
    };

    void walk();
    bool isFresh(const Process& process, const QDateTime& now) const;
    Process read(int folder, const char* pid, const QDateTime& now) const;
    std::optional<qint64> bootTimeSeconds();

    QString m_root;
    uid_t m_user;
    Now m_now;
    mutable QMutex m_mutex;
    QHash<pid_t, Process> m_processes;
    std::optional<qint64> m_bootTime;
    int m_lastReads = 0;
};

namespace ToolProcess {

// ToolProcessTable::forCurrentUser().launchDate(name): walks /proc, call it off the GUI thread.
std::optional<QDateTime> launchDate(const QString& name);

} // namespace ToolProcess
