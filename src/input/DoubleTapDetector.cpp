#include "input/DoubleTapDetector.h"

#include <cmath>

namespace input {

void DoubleTapDetector::reset()
{
    isDown = false;
    firstPress.reset();
    lastTimestamp.reset();
}

bool DoubleTapDetector::registerPress(bool down, double timestamp)
{
    // Out-of-order or broken clocks start over rather than pair across the jump.
    if (!std::isfinite(timestamp) || (lastTimestamp && timestamp < *lastTimestamp)) {
        reset();
        return false;
    }
    lastTimestamp = timestamp;
    if (down == isDown)
        return false; // a repeat report of the same state is no edge
    isDown = down;
    if (!down)
        return false;
    if (firstPress && timestamp - *firstPress <= window) {
        firstPress.reset();
        return true;
    }
    firstPress = timestamp;
    return false;
}

} // namespace input
