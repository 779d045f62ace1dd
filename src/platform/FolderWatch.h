#pragma once

// Which folders changed, as the kernel reports it (inotify): an entry made, removed or
// renamed inside, a file written, truncated or touched, the folder itself removed or
// moved. Nothing runs in the background: the reports wait in the kernel until
// takeChanged() collects them, so a reader that walks folders now and then can skip the
// ones that did not change. The kernel folds repeated writes to one file into one report.
// One thread at a time.

#include <QList>
#include <QString>

#include <optional>

namespace platform {

class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the kernel gave no watch instance (every folder then counts as changed).
    bool isValid() const { return m_fd >= 0; }

    // Starts watching a folder (a link to a folder watches the folder); the id names it in
    // the changes. The same folder reached twice gives the same id. None when it cannot be
    // watched (gone, not a folder, the user's watch limit reached).
    std::optional<int> watch(const QString& folder);
    // Stops watching; an id that is no longer watched is ignored.
    void unwatch(int id);

    struct Changes {
        // The ids of the folders that changed, each once, in no particular order.
        QList<int> changed;
        // Ids no longer watched (the folder was removed or its file system unmounted).
        QList<int> ended;
        // The kernel dropped reports: any watched folder may have changed.
        bool overflowed = false;
    };
    // The changes reported since the last call.
    Changes takeChanged();

private:
    int m_fd = -1;
};

} // namespace platform
