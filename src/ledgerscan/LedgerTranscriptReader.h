#pragma once

#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerFileScan.h"
#include "ledgerscan/LedgerLineReader.h"
#include "ledgerscan/LedgerSource.h"

#include <QString>

#include <memory>
#include <string_view>

// Reads what is new in one transcript, from its cursor on: large reads cut into lines (a line
// over the limit kept by its two ends, a Codex compaction record passed over unread), each
// complete line handed to the line reader of its kind; the cursor moves past every complete
// line. Touches no ledger and no shared state: readers of different files may run on
// different threads, each with its own reader.
class LedgerTranscriptReader {
public:
    static constexpr qint64 readSize = 4 * 1024 * 1024;
    // The read size of each reader of a pool: several buffers live at once. Only what a read
    // fills becomes resident (a huge page would make each buffer resident whole, for no
    // measurable gain).
    static constexpr qint64 poolReadSize = 1024 * 1024;
    static constexpr qint64 lineLimit = 16 * 1024 * 1024;
    static constexpr qint64 longLinePart = 256 * 1024;
    static constexpr qint64 compactionProbe = 1024;

    // bufferSize: how many bytes one read of the file takes (less when several readers run;
    // at most lineLimit).
    explicit LedgerTranscriptReader(qint64 bufferSize = readSize);

    // Reads on from the cursor when the file is still the one it was stored for (the bytes
    // before it unchanged), else again from the first byte; the cursor it returns marks the
    // file it read.
    LedgerFileScan readFile(const QString& path, LedgerSourceKind kind, LedgerData::Cursor cursor);

    // How many bytes at each end of what a cursor has read its digest covers.
    static constexpr qint64 digestPart = 4096;
    // The digest a cursor keeps of the bytes before its offset in an open file: a hash of the
    // first and one of the last digestPart bytes before it. False when they cannot be read.
    static bool digestOf(int fd, quint64 offset, quint64& head, quint64& tail);

private:
    // Complete lines (the bytes end with a newline), each handed to the reader of its kind
    // unless it lacks what that reader looks for first, or is a Codex compaction record.
    void readLines(std::string_view lines, const QString& path, LedgerSourceKind kind, LedgerData::Cursor& cursor,
                   LedgerFileScan& scan);
    void dispatch(std::string_view line, const QString& path, LedgerSourceKind kind, LedgerData::Cursor& cursor,
                  LedgerFileScan& scan);

    struct FreeDeleter {
        void operator()(char* p) const;
    };
    LedgerLineReader m_lines;
    std::unique_ptr<char, FreeDeleter> m_readBuffer; // m_readSize bytes, allocated on first read
    qint64 m_readSize;
};
