#include "platform/ProcessTable.h"

#include "platform/ProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::optional<pid_t> pidOf(const QString& name)
{
    bool ok = false;
    const int pid = name.toInt(&ok);
    if (!ok || pid <= 0 || QString::number(pid) != name)
        return std::nullopt;
    return pid_t(pid);
}

} // namespace

ProcProcessTable::ProcProcessTable(QString root, uid_t user) : m_root(std::move(root)), m_user(user) {}

ProcProcessTable ProcProcessTable::forCurrentUser()
{
    return ProcProcessTable(QStringLiteral("/proc"), ::geteuid());
}

bool ProcProcessTable::isOwnProcess(pid_t pid)
{
    if (pid <= 0)
        return false;
    struct stat st {};
    const QByteArray folder = QFile::encodeName(m_root + QLatin1Char('/') + QString::number(pid));
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == m_user;
}

std::vector<ProcessTable::Process> ProcProcessTable::ownProcesses()
{
    std::vector<Process> processes;
    const QStringList entries = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& entry : entries) {
        const std::optional<pid_t> pid = pidOf(entry);
        if (!pid || !isOwnProcess(*pid))
            continue;
        const std::optional<QByteArray> data =
            proc::readFile(QFile::encodeName(m_root + QLatin1Char('/') + entry + QStringLiteral("/cmdline")));
        if (!data)
            continue; // gone meanwhile
        QByteArray bytes = *data;
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        Process process{*pid, {}};
        if (!bytes.isEmpty()) {
            for (const QByteArray& part : bytes.split('\0'))
                process.arguments.append(QString::fromUtf8(part));
        }
        processes.push_back(std::move(process));
    }
    std::sort(processes.begin(), processes.end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return processes;
}

std::vector<ProcProcessTable::Socket> ProcProcessTable::ownListeningSockets() const
{
    std::vector<Socket> sockets;
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        const std::optional<QByteArray> data = proc::readFile(QFile::encodeName(m_root + QLatin1String(table)));
        if (!data)
            continue;
        const QList<QByteArray> lines = data->split('\n');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() < 10 || fields[3] != "0A") // 0A: listening
                continue;
            const qsizetype colon = fields[1].lastIndexOf(':');
            bool portOk = false, uidOk = false, inodeOk = false;
            const uint port = fields[1].mid(colon + 1).toUInt(&portOk, 16);
            const qulonglong uid = fields[7].toULongLong(&uidOk);
            const quint64 inode = fields[9].toULongLong(&inodeOk);
            if (colon <= 0 || !portOk || !uidOk || !inodeOk || inode == 0 || port == 0 || port > 65535)
                continue;
            if (uid != qulonglong(m_user))
                continue;
            sockets.push_back({inode, quint16(port)});
        }
    }
    return sockets;
}

std::vector<quint16> ProcProcessTable::listeningPorts(pid_t pid)
{
    std::vector<quint16> ports;
    if (!isOwnProcess(pid))
        return ports;
    const QSet<quint64> owned = proc::socketInodes(m_root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/fd"));
    for (const Socket& socket : ownListeningSockets()) {
        if (owned.contains(socket.inode) && std::find(ports.begin(), ports.end(), socket.port) == ports.end())
            ports.push_back(socket.port);
    }
    return ports;
}

bool ProcProcessTable::ownsListeningPort(quint16 port)
{
    const std::vector<Socket> sockets = ownListeningSockets();
    return std::any_of(sockets.begin(), sockets.end(), [port](const Socket& s) { return s.port == port; });
}

} // namespace platform
