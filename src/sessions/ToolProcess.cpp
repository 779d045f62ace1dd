#include "sessions/ToolProcess.h"

#include "platform/ProcessInfo.h"

#include <QFileInfo>

namespace ToolProcess {

std::optional<QDateTime> launchDate(const QString& name)
{
    std::optional<QDateTime> earliest;
    bool found = false;
    for (const pid_t pid : platform::proc::processesOfCurrentUser()) {
        const std::optional<QString> exe = platform::proc::executablePath(pid);
        if (!exe || QFileInfo(*exe).fileName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        found = true;
        const std::optional<QDateTime> started = platform::proc::startTime(pid);
        if (started && (!earliest || *started < *earliest))
            earliest = started;
    }
    if (!found)
        return std::nullopt;
    return earliest ? *earliest : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

} // namespace ToolProcess
