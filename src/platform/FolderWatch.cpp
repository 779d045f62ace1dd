#include "platform/FolderWatch.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                  IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderWatch::FolderWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<int> FolderWatch::watch(const QString& folder)
{
    if (m_fd < 0)
        return std::nullopt;
    const int id = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), folderEvents);
    if (id < 0)
        return std::nullopt;
    return id;
}

void FolderWatch::unwatch(int id)
{
    if (m_fd >= 0)
        ::inotify_rm_watch(m_fd, id);
}

FolderWatch::Changes FolderWatch::takeChanged()
{
    Changes result;
    if (m_fd < 0)
        return result;
    QSet<int> changed;
    QSet<int> ended;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                result.overflowed = true;
                continue;
            }
            changed.insert(event.wd);
            if (event.mask & IN_IGNORED)
                ended.insert(event.wd);
        }
    }
    result.changed = QList<int>(changed.begin(), changed.end());
    result.ended = QList<int>(ended.begin(), ended.end());
    return result;
}

} // namespace platform
