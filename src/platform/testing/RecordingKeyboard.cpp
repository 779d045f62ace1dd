#include "platform/testing/RecordingKeyboard.h"

#include <algorithm>

namespace platform {

int RecordingHotKeys::registerHotKey(std::uint32_t keysym, unsigned int modifiers, std::function<void()> pressed)
{
    if (std::find(refused.begin(), refused.end(), std::pair{keysym, modifiers}) != refused.end())
        return refusalCode;
    registrations.push_back({keysym, modifiers, std::move(pressed)});
    return 0;
}

bool RecordingHotKeys::press(std::uint32_t keysym, unsigned int modifiers)
{
    for (const Registration& registration : registrations) {
        if (registration.keysym == keysym && registration.modifiers == modifiers) {
            const auto pressed = registration.pressed; // may unregister everything
            pressed();
            return true;
        }
    }
    return false;
}

bool RecordingKeyEventTap::start(std::function<void(const RawKeyEvent&)> onEvent)
{
    if (!available)
        return false;
    ++starts;
    m_onEvent = std::move(onEvent);
    return true;
}

void RecordingKeyEventTap::send(const RawKeyEvent& event)
{
    if (m_onEvent) {
        const auto onEvent = m_onEvent;
        onEvent(event);
    }
}

} // namespace platform
