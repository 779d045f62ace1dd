#include "ledgerscan/LedgerTranscriptReader.h"

#include "core/BoundedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// A read never holds a whole line over the limit, which must be cut to its two ends.
LedgerTranscriptReader::LedgerTranscriptReader(qint64 bufferSize) : m_readSize(std::clamp<qint64>(bufferSize, 1, lineLimit)) {}

void LedgerTranscriptReader::FreeDeleter::operator()(char* p) const
{
    std::free(p);
}

namespace {

// A cursor read again from the file's first byte: only what tells the Codex replies counted
// stays (the file's first line then tells whether it is still the same session).
void restart(LedgerData::Cursor& cursor)
{
    LedgerData::Cursor fresh;
    fresh.codexCounted = cursor.codexCounted;
    cursor = std::move(fresh);
}

LedgerFileStamp stampOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

bool isMarked(const LedgerData::Cursor& cursor, const LedgerFileStamp& stamp)
{
    return cursor.file && cursor.file->device == stamp.device && cursor.file->inode == stamp.inode
        && cursor.file->changed == stamp.changed;
}

} // namespace

bool LedgerTranscriptReader::digestOf(int fd, quint64 offset, quint64& head, quint64& tail)
{
    // The first and the last bytes before the offset: a file replaced by other lines differs in
    // its first ones (a reply's id and time, a session's start), one written over at its end in
    // its last ones. Two small reads and a quick hash of each, whatever the file's size: it tells
    // a changed file, not a forged one (a digest that does not match, also one made by another
    // build, only has the file read again from its first byte).
    char bytes[digestPart];
    const quint64 headSize = std::min<quint64>(offset, quint64(digestPart));
    const quint64 tailStart = offset - std::min<quint64>(offset - headSize, quint64(digestPart));
    for (const auto& [from, count, hash] :
         {std::tuple{quint64(0), headSize, &head}, std::tuple{tailStart, offset - tailStart, &tail}}) {
        quint64 done = 0;
        while (done < count) {
            const ssize_t got = ::pread(fd, bytes + done, std::size_t(count - done), off_t(from + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += quint64(got);
        }
        *hash = quint64(std::hash<std::string_view>{}(std::string_view(bytes, std::size_t(count))));
    }
    return true;
}

// One transcript from its cursor: large reads cut into lines, each complete line handed to
// the reader of its kind; the cursor moves past every complete line.
LedgerFileScan LedgerTranscriptReader::readFile(const QString& path, LedgerSourceKind kind, LedgerData::Cursor cursor)
{
    LedgerFileScan scan;

    if (cursor.offset > 0) {
        // A transcript that vanished or is no longer a regular file is left for a later pass.
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return scan;
        const quint64 size = quint64(st.st_size);
        if (size < cursor.offset) {
            // Truncated or replaced: read it again from the start.
            restart(cursor);
            if (size == 0) {
                scan.outcome = LedgerFileScan::Outcome::emptied;
                scan.cursor = std::move(cursor);
                return scan;
            }
        }
        // Nothing new: not even opened. A cursor of an older ledger knows no file: the size
        // alone tells.
        if (cursor.offset == size && (!cursor.file || isMarked(cursor, stampOf(st))))
            return scan;
    }

    // The open takes regular files only and tells the size, so a transcript read from its
    // first byte needs no look before it.
    BoundedFile::Handle fd;
    try {
        fd = BoundedFile::open(path, BoundedFile::noLimit);
    } catch (const BoundedFile::Error& error) {
        // Gone, a link or no longer a regular file: nothing to read. A regular file that
        // cannot be opened holds replies the ledger would silently miss.
        struct stat st;
        if (error.failure() == BoundedFile::Failure::unreadable
            && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
            scan.outcome = LedgerFileScan::Outcome::unreadable;
        return scan;
    }
    struct stat opened;
    if (::fstat(fd.fd(), &opened) != 0)
        return scan;
    const quint64 size = quint64(fd.size());
    if (cursor.offset == 0 && size == 0)
        return scan; // nothing yet
    if (cursor.offset > size)
        restart(cursor); // cut short since the look above
    if (cursor.offset > 0) {
        if (cursor.file) {
            // The bytes before the cursor tell whether it is still the file read so far.
            quint64 head = 0;
            quint64 tail = 0;
            if (!digestOf(fd.fd(), cursor.offset, head, tail) || head != cursor.file->head || tail != cursor.file->tail)
                restart(cursor);
        } else {
            // The cursor always ends a line; another byte there means the file was replaced.
            char before = 0;
            if (::pread(fd.fd(), &before, 1, off_t(cursor.offset - 1)) != 1)
                return scan;
            if (before != '\n')
                restart(cursor);
        }
    }
    if (cursor.offset > 0 && ::lseek(fd.fd(), off_t(cursor.offset), SEEK_SET) < 0)
        return scan;
    m_lines.beginFile(cursor);
    // A rollout read from its first byte: its first line tells its session.
    bool head = kind == LedgerSourceKind::codex && cursor.offset == 0;

    if (!m_readBuffer) {
        // Huge pages where the system allows them: far fewer page faults on the first reads.
        const std::size_t alignment = std::size_t(m_readSize) % (2 * 1024 * 1024) == 0 ? 2 * 1024 * 1024 : 4096;
        // aligned_alloc takes only a whole number of alignments: a small read size is rounded up.
        const std::size_t bytes = (std::size_t(m_readSize) + alignment - 1) / alignment * alignment;
        m_readBuffer.reset(static_cast<char*>(std::aligned_alloc(alignment, bytes)));
        if (!m_readBuffer)
            throw std::bad_alloc();
        // Not for a first read of a few new lines at a file's end (the pass after a transcript
        // grew): a whole huge page would be cleared for them. A reader that starts on a file from
        // its first byte reads on, file after file (a first scan).
        if (cursor.offset == 0 || size - cursor.offset >= 2 * 1024 * 1024)
            ::madvise(m_readBuffer.get(), bytes, MADV_HUGEPAGE);
    }
    scan.outcome = LedgerFileScan::Outcome::read;
    // Room for about one reply in 8 KiB (transcripts hold fewer), rather than the events
    // being moved a dozen times as they grow.
    scan.events.reserve(std::size_t(std::min<quint64>(size > cursor.offset ? size - cursor.offset : 0, quint64(lineLimit)) / 8192) + 1);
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
            if (lineLength == 0) {
                // At a line's start: the complete lines of this read are searched as one run
                // of bytes for what a line must hold to give anything; only the lines found
                // that way are cut out and read. What follows the last newline is the start
                // of a line that the next read completes.
                if (const void* last = ::memrchr(p, '\n', std::size_t(end - p))) {
                    const char* after = static_cast<const char*>(last) + 1;
                    if (head) {
                        const char* newline = static_cast<const char*>(std::memchr(p, '\n', std::size_t(after - p)));
                        m_lines.readCodexHead(std::string_view(p, std::size_t(newline - p)), cursor);
                        head = false;
                    }
                    readLines(std::string_view(p, std::size_t(after - p)), path, kind, cursor, scan);
                    committed += quint64(after - p);
                    p = after;
                    continue;
                }
            }
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            const char* pieceEnd = newline ? newline : end;
            const std::string_view piece(p, std::size_t(pieceEnd - p));
            const quint64 before = lineLength;
            lineLength += piece.size();
            const bool whole = before == 0 && newline; // the line lies complete in this read

            if (!skip && kind == LedgerSourceKind::codex && before < quint64(compactionProbe)) {
                std::string_view probe;
                std::string joined;
                if (lineBuffer.empty()) {
                    probe = piece.substr(0, std::size_t(compactionProbe));
                } else {
                    joined = lineBuffer.substr(0, std::size_t(compactionProbe));
                    joined.append(piece.substr(0, std::size_t(compactionProbe) - std::min(joined.size(), std::size_t(compactionProbe))));
                    probe = joined;
                }
                if (LedgerLineReader::isCompactedRecord(probe)) {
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
                if (head)
                    m_lines.readCodexHead(line, cursor);
                if (!line.empty())
                    dispatch(line, path, kind, cursor, scan);
            }
            head = false;
            committed += lineLength + 1;
            lineBuffer.clear();
            tailBuffer.clear();
            longLine = false;
            skip = false;
            lineLength = 0;
            p = newline + 1;
        }
    }
    m_lines.endFile(scan);
    cursor.offset = committed;
    // Which file the offset is in, as it was opened (a line written since is read next time).
    const LedgerFileStamp stamp = stampOf(opened);
    LedgerData::Cursor::FileMark& mark = cursor.file.emplace(LedgerData::Cursor::FileMark{stamp.device, stamp.inode, stamp.changed});
    if (!digestOf(fd.fd(), committed, mark.head, mark.tail))
        cursor.file.reset(); // known by its size alone until a pass reads it whole

    scan.cursor = std::move(cursor);
    return scan;
}

void LedgerTranscriptReader::readLines(std::string_view lines, const QString& path, LedgerSourceKind kind,
                                       LedgerData::Cursor& cursor, LedgerFileScan& scan)
{
    const auto [first, second] = LedgerLineReader::lineFilter(kind);
    constexpr std::size_t none = std::string_view::npos;
    // The next occurrence of each sequence at or after `from`, or none.
    const auto find = [&](const LedgerBytes::Needle* needle, std::size_t from) {
        if (!needle)
            return none;
        const std::size_t at = needle->findFirst(lines.substr(from));
        return at == none ? none : from + at;
    };
    std::size_t from = 0;
    std::size_t a = find(first, 0);
    std::size_t b = find(second, 0);
    while (from < lines.size()) {
        const std::size_t hit = std::min(a, b);
        if (hit == none)
            return;
        const void* before = hit > from ? ::memrchr(lines.data() + from, '\n', hit - from) : nullptr;
        const std::size_t start = before ? std::size_t(static_cast<const char*>(before) - lines.data()) + 1 : from;
        const std::size_t end = lines.find('\n', hit); // the lines end with a newline
        const std::string_view line = lines.substr(start, end - start);
        if (kind != LedgerSourceKind::codex
            || !LedgerLineReader::isCompactedRecord(line.substr(0, std::size_t(compactionProbe))))
            dispatch(line, path, kind, cursor, scan);
        from = end + 1;
        if (a < from)
            a = find(first, from);
        if (b < from)
            b = find(second, from);
    }
}

void LedgerTranscriptReader::dispatch(std::string_view line, const QString& path, LedgerSourceKind kind,
                                      LedgerData::Cursor& cursor, LedgerFileScan& scan)
{
    if (kind == LedgerSourceKind::codex)
        m_lines.readCodexLine(line, path, cursor, scan);
    else
        m_lines.readClaudeLine(line, path, scan);
}
