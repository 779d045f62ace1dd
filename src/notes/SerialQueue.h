#pragma once

// One worker thread that runs jobs one after the other in the order they were queued.
// Jobs queued before the queue is released still run; the thread ends after the last.

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Lets the queued jobs finish on the worker thread, which then ends by itself.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }
    void post(std::function<void()> job);
    // Runs job on the worker thread after everything queued before it and waits for it.
    void runAndWait(const std::function<void()>& job);
    bool isCurrent() const;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };
    static void loop(std::shared_ptr<Shared> shared);

    QString m_label;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
