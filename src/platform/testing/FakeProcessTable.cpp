#include "platform/testing/FakeProcessTable.h"

#include <algorithm>

namespace platform {

void FakeProcessTable::addProcess(pid_t pid, QStringList arguments, std::vector<quint16> ports)
{
    QMutexLocker lock(&m_mutex);
    m_entries.append({Process{pid, std::move(arguments)}, std::move(ports)});
}

void FakeProcessTable::removeProcess(pid_t pid)
{
    QMutexLocker lock(&m_mutex);
    m_entries.removeIf([pid](const Entry& entry) { return entry.process.pid == pid; });
}

QStringList FakeProcessTable::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void FakeProcessTable::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

std::vector<ProcessTable::Process> FakeProcessTable::ownProcesses()
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("ownProcesses"));
    std::vector<Process> processes;
    for (const Entry& entry : m_entries)
        processes.push_back(entry.process);
    std::sort(processes.begin(), processes.end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return processes;
}

bool FakeProcessTable::isOwnProcess(pid_t pid)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("isOwnProcess %1").arg(pid));
    return std::any_of(m_entries.begin(), m_entries.end(), [pid](const Entry& e) { return e.process.pid == pid; });
}

std::vector<quint16> FakeProcessTable::listeningPorts(pid_t pid)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("listeningPorts %1").arg(pid));
    for (const Entry& entry : m_entries) {
        if (entry.process.pid == pid)
            return entry.ports;
    }
    return {};
}

bool FakeProcessTable::ownsListeningPort(quint16 port)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("ownsListeningPort %1").arg(port));
    for (const Entry& entry : m_entries) {
        if (std::find(entry.ports.begin(), entry.ports.end(), port) != entry.ports.end())
            return true;
    }
    return false;
}

} // namespace platform
