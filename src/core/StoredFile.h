#pragma once

#include "core/ErrorCode.h"
#include "platform/Files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <span>

namespace platform {
class Clock;
}

// The stored-file module: what every file of our own (the notes document and its draft, the
// shelf index, the ledger, the sign-in scripts, a credential file written back) goes through.
// Private folders (0700, a real folder, ours), capped reads that never follow a link, an
// exclusive lock file beside the file, a check that nobody changed the file since it was read,
// dated backups of the replaced version with only the newest kept, and atomic private writes.
// Stateless apart from a held Lock; any thread; nothing here logs.
//
// Platform errors are thrown as std::system_error (generic category, the errno; EIO when
// there is none); the capped read's own failures as BoundedFile::Error.
class StoredFile {
public:
    // This class raises notRegularFile, changedSinceRead, busy and tooLarge (for a write);
    // newerVersion is the stores' own.
    enum class Failure { notRegularFile, changedSinceRead, newerVersion, busy, tooLarge };
    using Error = FailureError<Failure>;

    static constexpr qint64 sizeCap = 268'435'456;  // 256 MiB
    static constexpr int backupsKept = 20;
    // Free bytes that read() leaves after the data, so a JSON parser that reads past the end
    // (simdjson) can parse the bytes where they are.
    static constexpr qsizetype readPadding = 64;

    // --- folders ---------------------------------------------------------------------
    // Creates path and any missing parents with mode 0700 and checks that it is a real folder
    // (not a symbolic link) owned by us; a folder that was already there keeps its mode.
    // Throws std::system_error
    // (ENOTDIR for a link or a non-folder, EACCES for a folder of someone else).
    static void ensureFolder(const QString& path);
    // ensureFolder() for the folder that holds path.
    static void ensureFolderOf(const QString& path);

    // --- reading ---------------------------------------------------------------------
    // None when nothing exists at the path. A symlink, folder or other non-regular
    // item throws Error(notRegularFile); BoundedFile::Error (tooLarge above `cap`) and
    // std::system_error pass through. The bytes have readPadding spare capacity.
    static std::optional<QByteArray> read(const QString& path, qint64 cap = sizeCap);
    // Throws Error(changedSinceRead) unless the file holds exactly `expected` (both absent
    // counts as unchanged); compares in pieces without loading the file. Throws as read()
    // does for an item that is not a regular file or is over the cap. Writes nothing.
    static void verifyUnchanged(const QString& path, const std::optional<QByteArray>& expected);

    // --- the lock --------------------------------------------------------------------
    // An exclusive advisory lock (flock) on the lock file beside a stored file. Released and
    // closed when it goes; the lock file itself stays.
    class Lock {
    public:
        Lock() = default;
        Lock(Lock&& other) noexcept;
        Lock& operator=(Lock&& other) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock();

        bool isHeld() const { return m_fd >= 0; }
        void release();

    private:
        friend class StoredFile;
        explicit Lock(int fd) : m_fd(fd) {}
        int m_fd = -1;
    };

    // "<path>.lock".
    static QString lockPath(const QString& path);
    // Opens the lock file beside path (read-write, created with mode 0600, never following a
    // link) and takes the lock without waiting: Error(busy) when another holder has it (this
    // or another process), std::system_error when the file cannot be opened.
    static Lock lock(const QString& path);

    // --- writing ---------------------------------------------------------------------
    // Where copies of replaced versions go and which of the folder's files count as backups.
    struct Backups {
        enum class Age { created, modified };
        QString folder;
        QString prefix;                                  // names the next backup
        std::function<bool(const QString& fileName)> isBackup;  // others (all, when unset) are left alone
        Age age = Age::modified;                         // what "newest" goes by
        int keep = backupsKept;
        const platform::Clock* clock = nullptr;          // dates the next backup; replace() needs it
    };

    // Writes bytes atomically: a temporary file beside path given `mode` before anything is
    // written, synced, then renamed over path (a link at path is replaced, never followed).
    // Error(tooLarge) above sizeCap, before anything is touched.
    static void write(const QString& path, const QByteArray& bytes, int mode = 0600);
    // Replaces the file: with backups, first keeps the version about to be replaced (when
    // there is one) in the backup folder, as a second link to its inode (a copy where no
    // link can be made); then writes atomically with mode 0600; then
    // keeps only the newest backups. The caller holds the lock and has verified the file
    // unchanged. A failed write removes the backup it made (the version is still in place);
    // a failed backup throws and leaves the file as it was; so do Backups
    // without a clock (std::invalid_argument, before anything is touched).
    static void replace(const QString& path, const QByteArray& bytes, const std::optional<Backups>& backups = {});
    // The same, with the new bytes given in pieces that are written one after the other.
    static void replace(const QString& path, std::span<const QByteArrayView> pieces,
                        const std::optional<Backups>& backups = {},
                        platform::WriteSync sync = platform::WriteSync::beforeRename);
    // Copies source into folder (a private folder, created when missing) as
    // "<prefix>-<the clock's time in UTC, ':' as '-'>-<UPPER-CASE UUID>.json", created
    // exclusively with mode 0600 and synced; returns the path. Throws std::system_error or
    // BoundedFile::Error.
    static QString backup(const QString& source, const QString& folder, const QString& prefix,
                          const platform::Clock& clock);
    // Deletes all but the `keep` newest files of the folder that isBackup accepts (hidden ones
    // included; equal ages keep name order; an age that cannot be read counts as the distant
    // past). Never fails: a missing folder or a failed deletion is passed over.
    static void pruneBackups(const Backups& backups);
    // The folder's files that isBackup accepts, newest first, in the order pruning keeps them.
    static QStringList listBackups(const Backups& backups);
    // Keeps a file that can no longer be read aside, beside it, under a name that says so:
    // "<name without its extension>.<label>-<the clock's time in UTC, ':' as '-'>.<extension>"
    // ("ledger.damaged-2025-03-05T14-07-09Z.json"), with "-2", "-3"... before the extension when
    // that name is taken. Renames, so nothing is copied and nothing is replaced; returns the new
    // path. Only under the lock. Throws std::system_error.
    static QString setAside(const QString& path, const QString& label, const platform::Clock& clock);
    // Deletes the temporary files that a writer killed mid-write left beside path. Only
    // under the lock: a live writer's temporary file would go too.
    static void removeTemporaries(const QString& path);

    // False for "", ".", "..", and any name with '/' or NUL.
    static bool isSafeName(const QString& name);
};
