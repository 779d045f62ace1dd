#include "platform/testing/RecordingDesktops.h"

#include <algorithm>

namespace platform {

std::optional<Desktops::State> RecordingDesktops::read() const
{
    ++reads;
    if (!available || !readable || count < 1)
        return std::nullopt;
    return State{current, count, displayID};
}

bool RecordingDesktops::switchTo(int index)
{
    switches.append(index);
    if (refuseSwitches || !available)
        return false;
    if (followSwitches && index >= 0 && index < count)
        current = index;
    return true;
}

void RecordingDesktops::announce()
{
    if (watching)
        Q_EMIT currentChanged();
}

bool RecordingWindowList::activate(std::uint32_t window)
{
    activated.append(window);
    return available;
}

} // namespace platform
