#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <sys/types.h>

// What /proc tells about processes. Every function answers none (or an empty list) when
// the process is gone or unreadable; nothing throws. Environment values are never kept.
namespace platform::proc {

// The pids of every process owned by our own user, ascending.
std::vector<pid_t> processesOfCurrentUser();
// The owner's uid.
std::optional<uid_t> ownerOf(pid_t pid);
// Start time: field 22 of /proc/PID/stat (clock ticks since boot) plus the boot time.
std::optional<QDateTime> startTime(pid_t pid);
// /proc/PID/exe, with the " (deleted)" that Linux appends after the file was replaced removed.
std::optional<QString> executablePath(pid_t pid);
// /proc/PID/cmdline split at NUL bytes (argv[0] first).
std::optional<QStringList> arguments(pid_t pid);
// The NAMES of the environment variables in /proc/PID/environ that hold a value (one set
// to nothing counts as unset); values are dropped at once.
std::optional<QStringList> environmentNames(pid_t pid);
// PPid from /proc/PID/status.
std::optional<pid_t> parentPid(pid_t pid);
// The process's controlling terminal (tty_nr, field 7 of /proc/PID/stat, a device number);
// none when it has none or is gone.
std::optional<quint64> controllingTerminal(pid_t pid);
// The processes whose parent is pid (read from every /proc/N/stat), ascending.
std::vector<pid_t> children(pid_t pid);
// The process and its ancestors, the process first: each parent read from /proc until one
// cannot be read or is below 2 (the kernel and init are left out), at most maxLevels ids.
// A process that is gone gives itself alone.
std::vector<pid_t> ancestry(pid_t pid, int maxLevels = 32);
// The number N of the pseudo-terminal /dev/pts/N that a controlling-terminal device number
// (as controllingTerminal gives it) names; none for any other device.
std::optional<quint32> ptyNumber(quint64 device);
// The pseudo-terminals whose master end the process holds open (a /dev/ptmx descriptor whose
// /proc/PID/fdinfo names its "tty-index"), by number; none when its descriptors cannot be read.
std::optional<QList<quint32>> heldPtys(pid_t pid);
// The paths of the unix sockets the process holds open that are bound to a file (the sockets
// of /proc/PID/fd looked up in /proc/net/unix), in the table's order.
QStringList unixSocketPaths(pid_t pid);
// The TCP ports (IPv4 and IPv6) on which the process has a listening socket
// (/proc/net/tcp{,6} joined with the socket inodes of /proc/PID/fd), ascending.
std::vector<quint16> listeningPorts(pid_t pid);
// The inodes of the sockets a process holds open: its fd folder's links "socket:[inode]".
QSet<quint64> socketInodes(const QString& fdFolder);

// A /proc file read to its end (they report size 0), never more than readCap bytes and
// never through a symbolic link at the last component; none when it cannot be read.
constexpr qint64 readCap = 4 * 1024 * 1024;
std::optional<QByteArray> readFile(const QByteArray& path);

// When the system booted, in seconds since the epoch (btime in procRoot/stat).
std::optional<qint64> bootTimeSeconds(const QByteArray& procRoot = "/proc");

} // namespace platform::proc
