#include "notes/SerialQueue.h"

#include <pthread.h>

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_shared(std::make_shared<Shared>())
{
    m_thread = std::thread(&SerialQueue::loop, m_shared);
    // Thread names are limited to 15 bytes; the end of the label is the telling part.
    const QByteArray name = m_label.right(15).toUtf8();
    ::pthread_setname_np(m_thread.native_handle(), name.constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    // The worker owns its share of the state, so it can finish the queued jobs after
    // this object is gone (and this object may be released by one of those jobs).
    m_thread.detach();
}

void SerialQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->jobs.push_back(std::move(job));
    }
    m_shared->wake.notify_one();
}

void SerialQueue::runAndWait(const std::function<void()>& job)
{
    if (isCurrent()) {
        job();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    post([&] {
        job();
        std::lock_guard lock(doneMutex);
        done = true;
        doneWake.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::loop(std::shared_ptr<Shared> shared)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
            if (shared->jobs.empty())
                return;
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        job();
        job = nullptr;  // release what the job held while still on this thread
    }
}
