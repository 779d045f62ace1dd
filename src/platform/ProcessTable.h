#pragma once

#include <QList>
#include <QMutex>
#include <QStringList>

#include <vector>

#include <sys/types.h>

namespace platform {

// The processes of our own user and the TCP ports they listen on, for finding a local
// server to talk to. Only our own user's processes and sockets are ever reported, so a
// server run by another user is never taken for ours. Blocking; safe from any thread.
class ProcessTable {
public:
    struct Process {
        pid_t pid = 0;
        QStringList arguments; // the command line, argv[0] first
        bool operator==(const Process&) const = default;
    };

    virtual ~ProcessTable() = default;

    // Every live process of our user, ascending by pid.
    virtual std::vector<Process> ownProcesses() = 0;
    // Whether pid is a live process of our user.
    virtual bool isOwnProcess(pid_t pid) = 0;
    // The TCP ports (IPv4, then IPv6) on which pid listens through sockets of our user, in
    // the order the kernel lists them, each port once. Empty for another user's process.
    virtual std::vector<quint16> listeningPorts(pid_t pid) = 0;
    // Whether some socket of our user listens on port (any process, IPv4 or IPv6).
    virtual bool ownsListeningPort(quint16 port) = 0;
};

// The Linux table, read from a /proc tree: "<root>/<pid>/cmdline", the "socket:[inode]"
// links of "<root>/<pid>/fd", and "<root>/net/tcp" and "<root>/net/tcp6" whose owner
// column must be user. A process is our user's when its "<root>/<pid>" folder is owned by
// user. Tests point root at a fixture tree.
class ProcProcessTable final : public ProcessTable {
public:
    ProcProcessTable(QString root, uid_t user);
    // "/proc" and the effective user of this process.
    static ProcProcessTable forCurrentUser();

    std::vector<Process> ownProcesses() override;
    bool isOwnProcess(pid_t pid) override;
    std::vector<quint16> listeningPorts(pid_t pid) override;
    bool ownsListeningPort(quint16 port) override;

private:
    struct Socket {
        quint64 inode = 0;
        quint16 port = 0;
    };
    std::vector<Socket> ownListeningSockets() const;

    QString m_root;
    uid_t m_user;
};

} // namespace platform
