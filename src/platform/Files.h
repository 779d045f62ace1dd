#pragma once

#include <QByteArray>
#include <QString>

#include <span>

namespace platform {

// Whether an atomic write waits until its bytes are on disk before the rename. Only a file that
// can be made again from what is still there after a crash (the first of its kind, say) may
// skip the wait: a crash then leaves no file, an empty one or the whole one.
enum class WriteSync { beforeRename, skipped };

// Writes data to path atomically: a temporary file beside it, given `mode` before anything
// is written, synced, then renamed over path. Throws std::system_error on failure, leaving
// any previous file untouched. A symbolic link at path is replaced, never followed.
void writeFileAtomically(const QString& path, const QByteArray& data, int mode = 0600);
// The same, with the file's bytes given in pieces, written one after the other.
void writeFileAtomically(const QString& path, std::span<const QByteArrayView> pieces, int mode = 0600,
                         WriteSync sync = WriteSync::beforeRename);

// Deletes path and, for a folder, everything below it, never following a symbolic link
// (a link is unlinked, not entered). False when something could not be removed;
// a missing path is not an error.
bool removeTree(const QString& path);

} // namespace platform
