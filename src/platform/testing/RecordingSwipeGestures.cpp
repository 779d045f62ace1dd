#include "platform/testing/RecordingSwipeGestures.h"

namespace platform {

bool RecordingSwipeGestures::start(Filter filter)
{
    ++starts;
    if (!available)
        return false;
    m_filter = std::move(filter);
    return true;
}

bool RecordingSwipeGestures::send(const SwipeGestureEvent& event)
{
    return m_filter ? m_filter(event) : false;
}

} // namespace platform
