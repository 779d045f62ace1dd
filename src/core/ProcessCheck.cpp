#include "core/ProcessCheck.h"

#include "platform/ProcessInfo.h"

#include <cerrno>
#include <climits>
#include <csignal>

bool isProcessAlive(qint64 pid, const std::optional<QDateTime>& startedAt)
{
    // Signal 0 to 0 or -1 would address a whole process group or every process.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    if (!startedAt)
        return true;
    const std::optional<QDateTime> started = processStartTime(pid);
    if (!started)
        return true;
    return std::llabs(started->msecsTo(*startedAt)) < 300'000;
}

std::optional<QDateTime> processStartTime(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    return platform::proc::startTime(pid_t(pid));
}
