#pragma once

#include "platform/Clock.h"

namespace platform {

// A clock tests set by hand.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC))
        : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }
    qint64 bootTimeMs() const override { return m_boot; }

    // Moves every clock forward together.
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); m_monotonic += ms; m_boot += ms; }
    // Simulates a suspend: wall and boot time move, monotonic time does not.
    void sleep(qint64 ms) { m_now = m_now.addMSecs(ms); m_boot += ms; }
    void setNow(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
    qint64 m_monotonic = 0;
    qint64 m_boot = 0;
};

} // namespace platform
