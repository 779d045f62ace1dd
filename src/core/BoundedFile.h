#pragma once

#include "core/ErrorCode.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <limits>
#include <memory>

class QFile;

// Capped reads and exclusive copies of regular files, never following a symbolic link
// at the last path component. Paths are absolute local paths. Platform read, write and
// sync errors are thrown unchanged as std::system_error (generic category).
// Safe to call from any thread; nothing here logs.
class BoundedFile {
public:
    enum class Failure { notRegularFile, tooLarge, unreadable };
    using Error = FailureError<Failure>;

    // An open, read-only descriptor; closes it when released.
    class Handle {
    public:
        Handle() = default;
        Handle(int fd, qint64 size, QDateTime modified);
        Handle(Handle&& other) noexcept;
        Handle& operator=(Handle&& other) noexcept;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle();

        bool isOpen() const { return m_fd >= 0; }
        int fd() const { return m_fd; }
        // Size and modification time at open.
        qint64 size() const { return m_size; }
        const QDateTime& modified() const { return m_modified; }

        // Up to max bytes from the current position; empty at end of file.
        QByteArray read(qint64 max);
        // Up to max bytes from offset, leaving the position alone.
        QByteArray readAt(qint64 offset, qint64 max);
        // Moves the position; throws std::system_error on failure.
        void seek(qint64 offset);
        // Hands the descriptor to a QFile (which then owns and closes it).
        std::unique_ptr<QFile> toFile();
        void close();

    private:
        int m_fd = -1;
        qint64 m_size = 0;
        QDateTime m_modified;
    };

    static constexpr qint64 chunkSize = 65'536;
    static constexpr qint64 noLimit = std::numeric_limits<qint64>::max();

    // O_RDONLY | O_NONBLOCK | O_NOFOLLOW; must be a regular file of at most limit bytes.
    // Throws Error: unreadable (open failed, a symlink included), notRegularFile
    // (an empty or relative path, fstat failed, not a regular file), tooLarge.
    static Handle open(const QString& path, qint64 limit);
    // The whole file, never more than limit bytes (tooLarge when it grew past it), read
    // straight into the result, which keeps at least `spare` bytes of free capacity after the data.
    static QByteArray read(const QString& path, qint64 limit, qsizetype spare = 0);
    // Copies into a destination created exclusively with mode 0600 (unreadable when it
    // exists), syncs it, and returns the byte count. On any failure after the destination
    // was created it is removed again.
    static qint64 copy(const QString& source, const QString& destination, qint64 limit);
};
