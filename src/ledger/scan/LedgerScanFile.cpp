#include "ledger/scan/LedgerScanner.h"

#include "core/BoundedFile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool LedgerScanner::scanFile(const QString& path, const QString& providerID, Kind kind, LedgerData& ledger)
{
    FileScan scan = readFile(path, kind, ledger.cursors.value(path));
    return merge(scan, path, providerID, ledger);
}

bool LedgerScanner::merge(FileScan& scan, const QString& path, const QString& providerID, LedgerData& ledger)
{
    switch (scan.outcome) {
    case FileScan::Outcome::untouched:
        return false;
    case FileScan::Outcome::emptied:
        ledger.cursors.insert(path, LedgerData::Cursor{});
        changed = true;
        return false;
    case FileScan::Outcome::read:
        break;
    }
    RecordCache cache;
    for (const Event& event : scan.events) {
        if (event.key >= 0) {
            if (!ledger.seen.insert(scan.keys.at(event.key), scan.keyHashes[std::size_t(event.key)]))
                continue; // counted before: in another transcript, or in an earlier pass
            changed = true;
        }
        if (event.hasReply) {
            record(event.reply, providerID, ledger, &cache);
            if (failure)
                return true;
        }
    }
    auto stored = ledger.cursors.find(path);
    if (stored == ledger.cursors.end() || *stored != scan.cursor) {
        ledger.cursors.insert(path, scan.cursor);
        changed = true;
    }
    return true;
}

// One transcript from its cursor: large reads cut into lines, each complete line handed to
// the reader of its kind; the cursor moves past every complete line.
LedgerScanner::FileScan LedgerScanner::readFile(const QString& path, Kind kind, LedgerData::Cursor cursor)
{
    const QByteArray native = QFile::encodeName(path);
    FileScan scan;

    // A transcript that vanished or is no longer a regular file is left for a later pass.
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return scan;
    const quint64 size = quint64(st.st_size);
    if (size < cursor.offset) {
        // Truncated or replaced: read it again from the start.
        cursor = {};
        if (size == 0) {
            scan.outcome = FileScan::Outcome::emptied;
            return scan;
        }
    }
    if (cursor.offset >= size)
        return scan; // nothing new: not even opened

    BoundedFile::Handle fd;
    try {
        fd = BoundedFile::open(path, BoundedFile::noLimit);
    } catch (const BoundedFile::Error&) {
        return scan; // gone, a link or no longer a regular file since the look above
    }
    if (cursor.offset > 0) {
        // The cursor always ends a line; another byte there means the file was replaced.
        char before = 0;
        if (::pread(fd.fd(), &before, 1, off_t(cursor.offset - 1)) != 1)
            return scan;
        if (before != '\n')
            cursor = {};
    }
    if (::lseek(fd.fd(), off_t(cursor.offset), SEEK_SET) < 0)
        return scan;

    if (!m_readBuffer) {
        // Huge pages where the system allows them: far fewer page faults on the first reads.
        const std::size_t bytes = std::size_t(m_readSize);
        const std::size_t alignment = bytes % (2 * 1024 * 1024) == 0 ? 2 * 1024 * 1024 : 4096;
        m_readBuffer.reset(static_cast<char*>(std::aligned_alloc(alignment, bytes)));
        if (!m_readBuffer)
            throw std::bad_alloc();
        ::madvise(m_readBuffer.get(), bytes, MADV_HUGEPAGE);
    }
    scan.outcome = FileScan::Outcome::read;
    quint64 committed = cursor.offset;
    quint64 lineLength = 0;
    std::string lineBuffer;
    std::string tailBuffer;
    bool longLine = false;
    bool skip = false;

    for (;;) {
        const ssize_t got = ::read(fd.fd(), m_readBuffer.get(), std::size_t(m_readSize));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break; // keep what the complete lines so far gave, with their cursor
        if (got == 0)
            break;
        const char* p = m_readBuffer.get();
        const char* const end = p + got;
        while (p < end) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            const char* pieceEnd = newline ? newline : end;
            const std::string_view piece(p, std::size_t(pieceEnd - p));
            const quint64 before = lineLength;
            lineLength += piece.size();
            const bool whole = before == 0 && newline; // the line lies complete in this read

            if (!skip && kind == Kind::codex && before < quint64(compactionProbe)) {
                std::string_view probe;
                std::string joined;
                if (lineBuffer.empty()) {
                    probe = piece.substr(0, std::size_t(compactionProbe));
                } else {
                    joined = lineBuffer.substr(0, std::size_t(compactionProbe));
                    joined.append(piece.substr(0, std::size_t(compactionProbe) - std::min(joined.size(), std::size_t(compactionProbe))));
                    probe = joined;
                }
                if (isCompactedRecord(probe)) {
                    lineBuffer.clear();
                    skip = true;
                }
            }
            if (!skip && !whole) {
                if (longLine) {
                    tailBuffer.append(piece);
                    if (tailBuffer.size() > std::size_t(longLinePart))
                        tailBuffer.erase(0, tailBuffer.size() - std::size_t(longLinePart));
                } else if (lineBuffer.size() + piece.size() <= std::size_t(lineLimit)) {
                    lineBuffer.append(piece);
                } else {
                    // Keep the first and the last 256 KiB of the joined bytes; the middle goes.
                    const std::size_t part = std::size_t(longLinePart);
                    if (piece.size() >= part) {
                        tailBuffer.assign(piece.substr(piece.size() - part));
                    } else {
                        tailBuffer.assign(lineBuffer, lineBuffer.size() - (part - piece.size()), std::string::npos);
                        tailBuffer.append(piece);
                    }
                    lineBuffer.resize(part);
                    lineBuffer.shrink_to_fit();
                    longLine = true;
                }
            }
            if (!newline) {
                p = end;
                break;
            }
            if (!skip) {
                std::string_view line;
                if (whole) {
                    line = piece;
                } else {
                    if (longLine)
                        lineBuffer.append(tailBuffer);
                    line = lineBuffer;
                }
                if (!line.empty())
                    dispatch(line, path, kind, cursor, scan);
            }
            committed += lineLength + 1;
            lineBuffer.clear();
            tailBuffer.clear();
            longLine = false;
            skip = false;
            lineLength = 0;
            p = newline + 1;
        }
    }
    cursor.offset = committed;
    scan.cursor = std::move(cursor);
    return scan;
}

void LedgerScanner::dispatch(std::string_view line, const QString& path, Kind kind, LedgerData::Cursor& cursor,
                             FileScan& scan)
{
    if (kind == Kind::codex)
        readCodexLine(line, path, cursor, scan);
    else
        readClaudeLine(line, path, scan);
}
