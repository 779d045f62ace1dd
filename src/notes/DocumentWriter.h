#pragma once

// Writes one JSON document file for one owning store. Saves run one after the other on
// the writer's own thread; a lock file beside the document keeps other writers of the
// same file out (another process included); a write is refused when the file no longer
// holds the bytes that were read or last written, or when the new bytes pass the size
// cap; the replaced version can be copied into a backup folder (the newest 20 kept); the
// file is replaced atomically with mode 0600, so it always holds a whole old or a whole
// new version, also when the process is killed in the middle.
//
// Errors are StoredFile::Error (busy, changedSinceRead, notRegularFile, tooLarge),
// PosixError for the lock file, std::system_error and BoundedFile::Error from the file
// system, and whatever the encode step throws. The owners choose the messages.

#include "notes/SerialQueue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
}

struct DocumentWriteResult {
    std::optional<QByteArray> bytes;  // set on success
    std::exception_ptr error;         // set on failure

    bool ok() const { return bytes.has_value(); }
};

class DocumentWriter : public std::enable_shared_from_this<DocumentWriter> {
public:
    static constexpr int backupsKept = 20;

    struct Setup {
        QString label;                      // names the worker thread
        QString path;                       // the document
        std::optional<QString> backups;     // none: no backups and no pruning
        std::optional<QByteArray> expected; // bytes read at load; none: the file must not exist
        std::uint64_t revision = 0;         // revision of the document whose bytes are expected
        std::shared_ptr<const platform::Clock> clock;  // dates the backups; needed with them
    };
    using Encode = std::function<QByteArray()>;
    using Completion = std::function<void(DocumentWriteResult)>;

    // Touches no file. A write still queued keeps the writer alive until it finished.
    static std::shared_ptr<DocumentWriter> create(Setup setup);

    // Returns at once; the write runs on the writer's thread and completion then runs on
    // the application's main thread. Completions arrive in the order of the writes.
    void write(Encode encode, Completion completion);
    // Runs a write on the writer's thread after every write already queued and waits
    // for it (the synchronous flush of the owners).
    DocumentWriteResult writeAndWait(Encode encode);
    // The write itself; only on the writer's thread. Throws the errors above.
    QByteArray writeNow(const Encode& encode);

    QString lockPath() const { return m_setup.path + QStringLiteral(".lock"); }

    // A backup's name: extension exactly "json", and a first "-"-separated piece (empty
    // pieces dropped) that is an unsigned 64-bit decimal number (an optional leading "+").
    static bool isBackupFile(const QString& path);
    // Keeps the newest backupsKept backups of folder by modification time; never fails.
    static void pruneBackups(const QString& folder);

private:
    explicit DocumentWriter(Setup setup);
    QByteArray replaceFile(const Encode& encode);

    Setup m_setup;
    SerialQueue m_queue;
};
