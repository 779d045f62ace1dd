#include "platform/ProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::proc {
namespace {

QByteArray procPath(pid_t pid, const char* leaf)
{
    return "/proc/" + QByteArray::number(pid) + '/' + leaf;
}

// The fields of /proc/PID/stat after the command name (which may hold spaces and
// parentheses): fields[0] is field 3 (state).
std::optional<QList<QByteArray>> statFields(pid_t pid)
{
    const auto stat = readFile(procPath(pid, "stat"));
    if (!stat)
        return std::nullopt;
    const int close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    return stat->mid(close + 2).trimmed().split(' ');
}

std::vector<std::pair<quint64, quint16>> listeningSockets(const char* table)
{
    std::vector<std::pair<quint64, quint16>> sockets;
    const auto data = readFile(table);
    if (!data)
        return sockets;
    const QList<QByteArray> lines = data->split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != "0A")
            continue;
        const int colon = fields[1].lastIndexOf(':');
        bool portOk = false, inodeOk = false;
        const uint port = fields[1].mid(colon + 1).toUInt(&portOk, 16);
        const quint64 inode = fields[9].toULongLong(&inodeOk);
        if (colon > 0 && portOk && inodeOk && inode != 0 && port <= 65535)
            sockets.emplace_back(inode, quint16(port));
    }
    return sockets;
}

} // namespace

std::optional<qint64> bootTimeSeconds(const QByteArray& procRoot)
{
    const auto stat = readFile(procRoot + "/stat");
    if (!stat)
        return std::nullopt;
    for (const QByteArray& line : stat->split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 value = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return value;
        }
    }
    return std::nullopt;
}


std::vector<pid_t> processesOfCurrentUser()
{
    std::vector<pid_t> pids;
    const uid_t me = ::geteuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok || pid <= 0)
            continue;
        if (ownerOf(pid) == me)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<uid_t> ownerOf(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    struct stat st {};
    if (::stat(procPath(pid, "").constData(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

std::optional<QDateTime> startTime(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto fields = statFields(pid);
    // Field 22 (starttime) is index 22 - 3 in the list after the command name.
    if (!fields || fields->size() < 20)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields->at(22 - 3).toLongLong(&ok);
    const long hertz = ::sysconf(_SC_CLK_TCK);
    const auto boot = bootTimeSeconds();
    if (!ok || hertz <= 0 || !boot)
        return std::nullopt;
    const qint64 ms = *boot * 1000 + ticks * 1000 / hertz;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<QString> executablePath(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(procPath(pid, "exe").constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return std::nullopt;
    QString path = QFile::decodeName(QByteArray(buffer, int(n)));
    // WORKAROUND: Linux appends " (deleted)" once the program file was replaced (an update).
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

std::optional<QStringList> arguments(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto data = readFile(procPath(pid, "cmdline"));
    if (!data)
        return std::nullopt;
    QStringList list;
    QByteArray bytes = *data;
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return list;
    for (const QByteArray& part : bytes.split('\0'))
        list.append(QString::fromUtf8(part));
    return list;
}

std::optional<QStringList> environmentNames(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    auto data = readFile(procPath(pid, "environ"));
    if (!data)
        return std::nullopt;
    QStringList names;
    for (const QByteArray& entry : data->split('\0')) {
        // A variable set to nothing counts as not set.
        const int equals = entry.indexOf('=');
        if (equals > 0 && equals < entry.size() - 1)
            names.append(QString::fromUtf8(entry.left(equals)));
    }
    // Overwrite the values before the buffer is released.
    data->fill('\0');
    return names;
}

std::optional<pid_t> parentPid(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto status = readFile(procPath(pid, "status"));
    if (!status)
        return std::nullopt;
    for (const QByteArray& line : status->split('\n')) {
        if (line.startsWith("PPid:")) {
            bool ok = false;
            const int parent = line.mid(5).trimmed().toInt(&ok);
            if (ok)
                return pid_t(parent);
        }
    }
    return std::nullopt;
}

std::optional<quint64> controllingTerminal(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto fields = statFields(pid);
    // Field 7 (tty_nr) is index 7 - 3 after the command name.
    if (!fields || fields->size() < 5)
        return std::nullopt;
    bool ok = false;
    const qint64 tty = fields->at(7 - 3).toLongLong(&ok);
    if (!ok || tty <= 0)
        return std::nullopt;
    return quint64(tty);
}

std::vector<pid_t> children(pid_t pid)
{
    std::vector<pid_t> found;
    if (pid <= 0)
        return found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int child = entry.toInt(&ok);
        if (!ok || child <= 0)
            continue;
        const auto fields = statFields(child);
        // Field 4 (ppid) is index 4 - 3.
        if (fields && fields->size() > 1 && fields->at(4 - 3).toInt() == pid)
            found.push_back(child);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<pid_t> ancestry(pid_t pid, int maxLevels)
{
    std::vector<pid_t> chain{pid};
    while (int(chain.size()) < maxLevels) {
        const auto parent = parentPid(chain.back());
        if (!parent || *parent < 2)
            break;
        chain.push_back(*parent);
    }
    return chain;
}

QSet<quint64> socketInodes(const QString& fdFolder)
{
    QSet<quint64> inodes;
    const QStringList fds = QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds) {
        char target[256];
        const QByteArray link = QFile::encodeName(fdFolder + QLatin1Char('/') + fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArray text(target, int(n));
        if (text.startsWith("socket:[") && text.endsWith(']'))
            inodes.insert(text.mid(8, text.size() - 9).toULongLong());
    }
    return inodes;
}

std::optional<quint32> ptyNumber(quint64 device)
{
    // The kernel's encoding of a device number: major in bits 8-19, minor in bits 0-7 and
    // 20-31. The pseudo-terminal slaves are majors 136 to 143, 256 numbers each.
    const quint64 major = (device >> 8) & 0xfff;
    const quint64 minor = (device & 0xff) | ((device >> 12) & 0xfff00);
    if (major < 136 || major > 143)
        return std::nullopt;
    return quint32((major - 136) * 256 + minor);
}

std::optional<QList<quint32>> heldPtys(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray folder = procPath(pid, "fd");
    QDir fds(QFile::decodeName(folder));
    if (!fds.exists() || ::access(folder.constData(), R_OK | X_OK) != 0)
        return std::nullopt;
    QList<quint32> held;
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256];
        const QByteArray link = folder + '/' + QFile::encodeName(fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArray text(target, int(n));
        if (text != "/dev/ptmx" && text != "/dev/pts/ptmx")
            continue;
        const auto info = readFile(procPath(pid, "fdinfo") + '/' + QFile::encodeName(fd));
        if (!info)
            return std::nullopt; // a master whose number cannot be read: what it holds is not known
        bool found = false;
        for (const QByteArray& line : info->split('\n')) {
            if (!line.startsWith("tty-index:"))
                continue;
            bool ok = false;
            const quint32 index = line.mid(10).trimmed().toUInt(&ok);
            if (!ok)
                return std::nullopt;
            held.append(index);
            found = true;
        }
        if (!found)
            return std::nullopt; // a kernel that does not name it
    }
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    return held;
}

QStringList unixSocketPaths(pid_t pid)
{
    QStringList paths;
    if (pid <= 0)
        return paths;
    const QSet<quint64> owned = socketInodes(QFile::decodeName(procPath(pid, "fd")));
    if (owned.isEmpty())
        return paths;
    const auto table = readFile("/proc/net/unix");
    if (!table)
        return paths;
    const QList<QByteArray> lines = table->split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        // Num RefCount Protocol Flags Type St Inode Path
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 8 || !fields[7].startsWith('/'))
            continue;
        bool ok = false;
        const quint64 inode = fields[6].toULongLong(&ok);
        if (ok && owned.contains(inode)) {
            const QString path = QFile::decodeName(fields.mid(7).join(' '));
            if (!paths.contains(path))
                paths.append(path);
        }
    }
    return paths;
}

std::vector<quint16> listeningPorts(pid_t pid)
{
    std::vector<quint16> ports;
    if (pid <= 0)
        return ports;
    const QSet<quint64> owned = socketInodes(QFile::decodeName(procPath(pid, "fd")));
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        for (const auto& [inode, port] : listeningSockets(table)) {
            if (owned.contains(inode))
                ports.push_back(port);
        }
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

std::optional<QByteArray> readFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0 || data.size() + n > readCap)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

} // namespace platform::proc
