#include "platform/Clock.h"

#include <time.h>

namespace platform {
namespace {

qint64 readClock(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMs() const override { return readClock(CLOCK_MONOTONIC); }
    qint64 bootTimeMs() const override { return readClock(CLOCK_BOOTTIME); }
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace platform
