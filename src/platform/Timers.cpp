#include "platform/Timers.h"

#include <QPointer>
#include <QTimer>

namespace platform {
namespace {

class QtTimerHandle : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds interval, bool repeats, std::function<void()> callback)
        : m_timer(new QTimer)
    {
        m_timer->setTimerType(Qt::CoarseTimer);
        m_timer->setSingleShot(!repeats);
        m_timer->setInterval(interval);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start();
    }
    ~QtTimerHandle() override
    {
        // The handle may be dropped from inside the timer's own callback:
        // stop it now, delete it once control is back in the event loop.
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

std::unique_ptr<TimerHandle> QtTimerSource::repeating(std::chrono::milliseconds interval, std::function<void()> tick)
{
    return std::make_unique<QtTimerHandle>(interval, true, std::move(tick));
}

std::unique_ptr<TimerHandle> QtTimerSource::singleShot(std::chrono::milliseconds delay, std::function<void()> fire)
{
    return std::make_unique<QtTimerHandle>(delay, false, std::move(fire));
}

} // namespace platform
