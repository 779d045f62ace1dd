#pragma once

#include <optional>

namespace input {

// Double-tap detection for one modifier key. Feed every down/up change of the key in
// order, with the event's own time in seconds; registerPress answers true exactly when
// the event is the second press within `window` of the first (equal counts).
struct DoubleTapDetector {
    double window = 0.4;
    bool isDown = false;
    std::optional<double> firstPress;
    std::optional<double> lastTimestamp;

    DoubleTapDetector() = default;
    explicit DoubleTapDetector(double windowSeconds) : window(windowSeconds) {}

    bool registerPress(bool down, double timestamp);
    void reset();

    friend bool operator==(const DoubleTapDetector&, const DoubleTapDetector&) = default;
};

} // namespace input
