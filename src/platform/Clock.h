#pragma once

#include <QDateTime>

namespace platform {

// The one seam for time: components take a Clock so countdowns, back-offs and
// stale rules are tested without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time.
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds (not advanced across suspend).
    virtual qint64 monotonicMs() const = 0;
    // Milliseconds since boot, suspend included (CLOCK_BOOTTIME).
    virtual qint64 bootTimeMs() const = 0;
};

// The real clocks of this computer.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    qint64 bootTimeMs() const override;
};

} // namespace platform
