#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files put where a reader expects a regular file, and a way to tell that the reader did not
// wait on them.
namespace hostile {

inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Runs work on a thread of its own and says whether it finished within the time given. When it
// did not (it waits on the FIFO at fifoPath, say), the FIFO is opened for writing and closed
// again so the waiting reader sees end of file and the thread can end; the test fails either
// way, but does not hang.
inline bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> work, const QString& fifoPath = {})
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread thread([work = std::move(work), done] {
        work();
        done->set_value();
    });
    if (finished.wait_for(limit) == std::future_status::ready) {
        thread.join();
        return true;
    }
    if (!fifoPath.isEmpty()) {
        const int fd = ::open(QFile::encodeName(fifoPath).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    if (finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        thread.join();
    else
        thread.detach();
    return false;
}

} // namespace hostile
