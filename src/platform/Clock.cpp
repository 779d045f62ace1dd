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

} // namespace

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }
qint64 SystemClock::monotonicMs() const { return readClock(CLOCK_MONOTONIC); }
qint64 SystemClock::bootTimeMs() const { return readClock(CLOCK_BOOTTIME); }

} // namespace platform
