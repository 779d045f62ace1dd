#include "sessions/ToolProcess.h"

#include "platform/ProcessInfo.h"

#include <QFile>
#include <QMutexLocker>
#include <QSet>

#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A /proc folder name that is a pid: digits only, no leading zero.
std::optional<pid_t> pidOf(const char* name)
{
    if (name[0] < '1' || name[0] > '9')
        return std::nullopt;
    long value = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9' || value > INT_MAX / 10)
            return std::nullopt;
        value = value * 10 + (*c - '0');
    }
    return value <= INT_MAX ? std::optional<pid_t>(pid_t(value)) : std::nullopt;
}

// Field 22 of a stat line (starttime), after the command name, which may hold spaces and
// parentheses.
std::optional<qint64> startTicksIn(const QByteArray& stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).trimmed().split(' ');
    if (fields.size() <= 22 - 3)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields.at(22 - 3).toLongLong(&ok);
    return ok ? std::optional<qint64>(ticks) : std::nullopt;
}

} // namespace

ToolProcessTable::ToolProcessTable(QString root, uid_t user, Now now)
    : m_root(std::move(root)), m_user(user), m_now(std::move(now))
{
}

ToolProcessTable& ToolProcessTable::forCurrentUser()
{
    static ToolProcessTable* const table =
        new ToolProcessTable(QStringLiteral("/proc"), ::geteuid(), [] { return QDateTime::currentDateTimeUtc(); });
    return *table;
}

std::optional<QDateTime> ToolProcessTable::launchDate(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    walk();
    std::optional<qint64> earliest;
    bool found = false;
    for (const Process& process : std::as_const(m_processes)) {
        if (!process.own || process.program.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        found = true;
        if (process.startTicks && (!earliest || *process.startTicks < *earliest))
            earliest = process.startTicks;
    }
    if (!found)
        return std::nullopt;
    const long hertz = ::sysconf(_SC_CLK_TCK);
    const std::optional<qint64> boot = earliest ? bootTimeSeconds() : std::nullopt;
    if (!earliest || !boot || hertz <= 0)
        return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return QDateTime::fromMSecsSinceEpoch(*boot * 1000 + *earliest * 1000 / hertz, Qt::UTC);
}

int ToolProcessTable::lastReadCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastReads;
}

void ToolProcessTable::walk()
{
    m_lastReads = 0;
    DIR* listing = ::opendir(QFile::encodeName(m_root).constData());
    if (!listing) {
        m_processes.clear();
        return;
    }
    const int folder = ::dirfd(listing);
    const QDateTime now = m_now();
    bootTimeSeconds();
    QSet<pid_t> listed;
    listed.reserve(m_processes.size() + 16);
    while (const dirent* entry = ::readdir(listing)) {
        const std::optional<pid_t> pid = pidOf(entry->d_name);
        if (!pid)
            continue;
        listed.insert(*pid);
        const auto known = m_processes.constFind(*pid);
        if (known != m_processes.cend() && known->inode == entry->d_ino && isFresh(*known, now))
            continue;
        Process process = read(folder, entry->d_name, now);
        process.inode = entry->d_ino;
        m_processes.insert(*pid, std::move(process));
        ++m_lastReads;
    }
    ::closedir(listing);
    // A process missing from the listing has ended; its pid may come back as another one.
    m_processes.removeIf([&](const auto& item) { return !listed.contains(item.key()); });
}

bool ToolProcessTable::isFresh(const Process& process, const QDateTime& now) const
{
    const qint64 sinceRead = process.readAt.msecsTo(now);
    if (sinceRead < 0 || sinceRead >= qint64(std::chrono::milliseconds(recheckAfter).count()))
        return false;
    if (!process.own || !process.startTicks)
        return true;
    // Read while it was young: it may not run its own program yet.
    const std::optional<qint64> boot = m_bootTime;
    const long hertz = ::sysconf(_SC_CLK_TCK);
    if (!boot || hertz <= 0)
        return true;
    const qint64 startedMs = *boot * 1000 + *process.startTicks * 1000 / hertz;
    return process.readAt.toMSecsSinceEpoch() - startedMs >= qint64(std::chrono::milliseconds(settleTime).count());
}

ToolProcessTable::Process ToolProcessTable::read(int folder, const char* pid, const QDateTime& now) const
{
    Process process;
    process.readAt = now;
    struct stat st {};
    if (::fstatat(folder, pid, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != m_user)
        return process;
    process.own = true;
    const QByteArray base = QByteArray(pid) + '/';
    char target[PATH_MAX];
    const QByteArray link = base + "exe";
    const ssize_t n = ::readlinkat(folder, link.constData(), target, sizeof target);
    if (n > 0 && size_t(n) < sizeof target) {
        QString path = QFile::decodeName(QByteArray(target, int(n)));
        // WORKAROUND: Linux appends " (deleted)" once the program file was replaced (an update).
        const QString deleted = QStringLiteral(" (deleted)");
        if (path.endsWith(deleted))
            path.chop(deleted.size());
        process.program = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    if (const std::optional<QByteArray> stat =
            platform::proc::readFile(QByteArray(QFile::encodeName(m_root) + '/' + base + "stat")))
        process.startTicks = startTicksIn(*stat);
    return process;
}

std::optional<qint64> ToolProcessTable::bootTimeSeconds()
{
    if (!m_bootTime)
        m_bootTime = platform::proc::bootTimeSeconds(QFile::encodeName(m_root));
    return m_bootTime;
}

namespace ToolProcess {

std::optional<QDateTime> launchDate(const QString& name)
{
    return ToolProcessTable::forCurrentUser().launchDate(name);
}

} // namespace ToolProcess
