#pragma once

#include "ledgerscan/LedgerErrors.h"
#include "ledgerscan/LedgerStringSet.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>
#include <string_view>

// Six token counters. Absent keys read as 0.
struct TokenTotals {
    qint64 input = 0;        // input tokens not read from the prompt cache
    qint64 output = 0;
    qint64 cacheWrite = 0;   // written to the prompt cache, all lifetimes
    qint64 cacheRead = 0;
    qint64 replies = 0;
    qint64 cacheWrite1h = 0; // the part of cacheWrite with the one-hour lifetime

    TokenTotals& operator+=(const TokenTotals& other);
    friend bool operator==(const TokenTotals&, const TokenTotals&) = default;
};

// One provider's usage on one local day.
struct LedgerDay {
    TokenTotals totals;
    QMap<QString, qint64> outputByModel;  // plain model id -> output tokens
    LedgerStringSet conversations;        // "claude:<id>", "codex:<id>"
    QMap<QString, TokenTotals> byModel;   // model id, or model id + "@long" -> totals

    friend bool operator==(const LedgerDay&, const LedgerDay&) = default;
};

// The whole ledger file ("ledger.json").
struct LedgerData {
    // The scan state of one transcript file.
    struct Cursor {
        // Which replies of a Codex session a rollout has given: the session (the id its first
        // line names, else a digest of that line), how many replies the file holds before the
        // offset, and how many of the session's replies were counted. A rollout read again from
        // its first byte (emptied and written again, cut short, restored) gives again the
        // replies of the same session counted before: only those after them are new. A rollout
        // of another session is counted whole, whatever the dates of its replies.
        struct CodexMark {
            QString session;
            qint64 read = 0;
            qint64 counted = 0;
            friend bool operator==(const CodexMark&, const CodexMark&) = default;
        };
        // Which bytes the offset is an offset into: the file as it was when the offset was
        // reached. A file is read on from the offset only when the bytes before it are still the
        // same (else again from its first byte); one of the offset's size with the mark's inode
        // and time of change is not even opened.
        struct FileMark {
            quint64 device = 0;
            quint64 inode = 0;
            qint64 changed = 0; // the inode's time of change, nanoseconds since 1970
            // Hashes of the first and the last bytes before the offset (LedgerTranscriptReader::digestOf).
            quint64 head = 0;
            quint64 tail = 0;
            friend bool operator==(const FileMark&, const FileMark&) = default;
        };

        quint64 offset = 0;                    // bytes consumed: always the end of a complete line
        std::optional<TokenTotals> codexTotal; // last cumulative Codex total of the file
        std::optional<QString> model;          // model of the file's last Codex turn context
        std::optional<CodexMark> codexCounted; // the Codex replies counted
        // A forked rollout begins with a copy of its parent's lines, stamped no later than the
        // fork was made (ms since 1970): their running totals are the parent's, so they only
        // set the baseline. Gone once a later one shows the fork's own work. (The lowest value
        // while the moment is not known: the fork's first token count then tells it.)
        std::optional<qint64> codexReplayUntil;
        std::optional<FileMark> file;          // none in a cursor of an older ledger
        friend bool operator==(const Cursor&, const Cursor&) = default;
    };
    // What a recent Claude Code reply has been counted with so far. Claude Code writes one
    // reply as several lines with the same id, the output growing from line to line and only
    // the last one holding the reply's whole output; a later line that shows more is counted
    // for the difference. Kept only for replies of the last few days (bookedDays), since the
    // lines of one reply are written within moments of each other; an id seen without one is
    // counted in full already.
    struct Booked {
        qint64 date = 0;    // the reply's time, seconds since 1970
        TokenTotals tokens; // replies not used
        friend bool operator==(const Booked&, const Booked&) = default;
    };

    // 3 added "booked"; a version-2 ledger loads as it is, every id in it counted in full.
    static constexpr qint64 currentVersion = 3;
    static constexpr qint64 bookedDays = 7;
    // No counter below 0, and all counters of a ledger together at most this.
    static constexpr qint64 countLimit = 1'000'000'000'000'000;
    // One reply's count, as the transcript readers take it.
    static constexpr qint64 replyCountLimit = 1'000'000'000'000;
    // Reading and writing are both capped at 256 MiB.
    static constexpr qint64 sizeCap = 268'435'456;
    // A ledger that no longer decodes is kept aside beside it by the scan pass, as
    // "ledger.<damagedLabel>-<time>.json", and a fresh one is started (StoredFile::setAside).
    static constexpr const char* damagedLabel = "damaged";

    qint64 version = currentVersion;
    QMap<QString, QMap<QString, LedgerDay>> days; // provider id -> "yyyy-MM-dd" -> day
    QMap<QString, Cursor> cursors;               // transcript path -> cursor
    QMap<QString, Booked> booked;                // recent seen ids -> what they were counted with
    LedgerStringSet seen;                        // ids of Claude Code replies already counted
    // What the pass that wrote the ledger has to say besides its exit status (written only
    // when set; a pass never carries them over from the ledger it read):
    // the transcripts and folders it could not read (their replies are missing until a pass
    // can), and the backups folder when it could not use it (a file or a link in its place),
    QStringList unreadable;
    // and, when it found the ledger damaged, the backup it started again from (a file name in
    // the backups folder; empty: no backup could be read, so only the transcripts were read).
    std::optional<QString> rebuiltFrom;

    // Decodes and checks a ledger file's bytes. Throws StoredFile::Error(newerVersion) for a
    // version above currentVersion (nothing else is looked at), DecodingError for bytes that
    // are not a ledger (version below 1 included), LedgerScanError(invalidCounts) for broken
    // invariants. 64-bit counters are read exactly; members it does not know are passed over.
    static LedgerData load(const QByteArray& bytes);
    // Where a ledger's seen ids lie in its bytes: the JSON array of texts that
    // loadWithoutSeen checked (up to the end of the bytes; the array ends before), and how
    // many texts it holds. Valid while those bytes live, unchanged.
    struct SeenText {
        std::string_view json;
        qsizetype count = 0;
    };
    // The same checks, with the same failure for the same bytes, but the seen set is only
    // checked to be a list of texts and left empty: building it is most of a load's time and
    // memory, and a pass that finds nothing new needs none. With seen, tells where the ids
    // are, for loadSeen once they are needed. (LedgerSkim)
    static LedgerData loadWithoutSeen(const QByteArray& bytes, SeenText* seen = nullptr);
    // Adds the ids that loadWithoutSeen found to a set, in their order, each once: the set a
    // full load builds.
    static void loadSeen(const SeenText& seen, LedgerStringSet& into);

    // The load of a file laid out as encode() writes it, for a pass that adds little: the
    // ledger load() gives for the same bytes, but its seen set keeps the stored array as its
    // base (LedgerStringSet::baseOf) rather than filing every id. Nothing when the bytes are
    // laid out otherwise or do not load (load() or loadWithoutSeen() then tell what they
    // hold). The ledger keeps a reference to the bytes, which must not change meanwhile.
    static std::optional<LedgerData> loadAsWritten(const QByteArray& bytes);

    // Every counter at least 0 and their sum at most countLimit; else LedgerScanError(invalidCounts).
    void validate() const;

    // The encoded ledger in the pieces it is written from: a seen set's base is written from
    // where it lies, not copied.
    struct Encoded {
        QByteArray head;     // up to the base; the whole ledger when the seen set has none
        QByteArrayView base; // the base array without its closing bracket
        QByteArray tail;     // after the base
        qint64 size() const { return head.size() + base.size() + tail.size(); }
        bool equals(QByteArrayView bytes) const;
        QByteArray joined() const;
    };
    Encoded encodeInPieces() const;
    // Compact JSON; maps in key order, sets in insertion order, so equal ledgers read from the
    // same file encode to the same bytes.
    QByteArray encode() const;

    // validate(), create the folder (0700), encode, refuse above sizeCap with
    // StoredFile::Error(tooLarge), then write atomically with mode 0600.
    // Folder and write failures throw std::system_error.
    void save(const QString& path) const;

    friend bool operator==(const LedgerData&, const LedgerData&) = default;

private:
    static LedgerData decode(const QByteArray& bytes);
};
