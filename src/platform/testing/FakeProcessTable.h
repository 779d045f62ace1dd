#pragma once

#include "platform/ProcessTable.h"

namespace platform {

// A table in memory for tests: the processes it was given, and a record of every call.
class FakeProcessTable final : public ProcessTable {
public:
    void addProcess(pid_t pid, QStringList arguments, std::vector<quint16> ports = {});
    void removeProcess(pid_t pid);
    // Calls so far: "ownProcesses", "isOwnProcess PID", "listeningPorts PID",
    // "ownsListeningPort PORT".
    QStringList calls() const;
    void clearCalls();

    std::vector<Process> ownProcesses() override;
    bool isOwnProcess(pid_t pid) override;
    std::vector<quint16> listeningPorts(pid_t pid) override;
    bool ownsListeningPort(quint16 port) override;

private:
    struct Entry {
        Process process;
        std::vector<quint16> ports;
    };
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QStringList m_calls;
};

} // namespace platform
