#pragma once

// The Cursor conversations (composers) that run a turn or wait for the user.
// Every two seconds the monitor checks whether Cursor runs and, while it does, reads
// the newest composer headers from Cursor's global state database, both off the GUI
// thread. A conversation is live while Cursor runs and its last activity falls in
// this launch of Cursor; a live one is waiting when it has pending actions or a
// plan to approve (for as long as Cursor flags it), and running when it has an
// unfinished run whose last activity lies within the stale limit. Idle
// conversations are never listed, nor anything of a Cursor that is closed.

#include "sessions/AgentActivityMonitor.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
class Clock;
class TimerSource;
}

class CursorActivityMonitor final : public AgentActivityMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{2000};
    // How long a run stays live with nothing new written. Cursor rewrites a composer's
    // header at every step of a run; the longest quiet step is a terminal command, which
    // agents stop at 10 minutes. Fifteen minutes leaves room for a slow reply after one.
    // A question for the user has no such limit: it waits for as long as this launch of
    // Cursor flags it (a flag left by an earlier launch never counts).
    static constexpr std::chrono::seconds defaultStaleAfter{900};
    // The folder map is read again only after a gap longer than this between two results.
    static constexpr qint64 foldersMaxAgeSeconds = 60;

    // Composer id to the folder of its workspace.
    using FolderMap = QHash<QString, QString>;
    // Reads the folder map; runs off the GUI thread.
    using FolderReader = std::function<FolderMap()>;
    // Cursor's launch time: none when Cursor does not run, the distant past
    // when its start is unknown. Called off the GUI thread, with each read.
    using LaunchDate = std::function<std::optional<QDateTime>()>;

    CursorActivityMonitor(QString store, FolderReader folders, LaunchDate launchDate, platform::Clock& clock,
                          platform::TimerSource& timers, std::chrono::milliseconds interval = defaultInterval,
                          std::chrono::seconds staleAfter = defaultStaleAfter, QObject* parent = nullptr);

    // "$XDG_CONFIG_HOME/Cursor/User/globalStorage/state.vscdb".
    static QString storeIn(const QString& configHome);
    // The start of the earliest process of our own user whose executable is
    // named "cursor" (any case), from /proc.
    static std::optional<QDateTime> launchDateFromProc();


    // The listed conversations of the store, latest since first.
    static QList<AgentSession> scan(const QString& store, const std::optional<QDateTime>& running,
                                    const QDateTime& now, const FolderMap& folders, std::chrono::seconds staleAfter);
    static std::optional<AgentSession> sessionFromHeader(const QString& json, const std::optional<QDateTime>& running,
                                                         const QDateTime& now, const FolderMap& folders,
                                                         std::chrono::seconds staleAfter);

private:
    void read() override;

    QString m_store;
    FolderReader m_readFolders;
    LaunchDate m_launchDate;
    std::chrono::seconds m_staleAfter;
    FolderMap m_folders;
    QDateTime m_foldersReadAt;
};
