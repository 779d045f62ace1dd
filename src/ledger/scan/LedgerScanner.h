#pragma once

#include "core/StoredFile.h"
#include "ledger/scan/LedgerData.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class ClaudeProfile;
namespace platform {
class Clock;
}
namespace simdjson::dom {
class object;
class parser;
} // namespace simdjson::dom

// How one scan pass runs.
struct LedgerScanOptions {
    // Once this much time has passed, the pass stops at the next file boundary and saves
    // what it has; the next pass goes on from there. None: no limit.
    std::optional<qint64> budgetMs;
    // Compare the transcripts' sizes with the ledger's cursors first, and end the pass there
    // when no transcript grew, shrank or appeared (nothing else is built, nothing written).
    bool quickLook = true;
    // How many transcripts are read at the same time: 0 for one per core. Whatever the
    // number, the results are merged in listing order, so the ledger comes out the same.
    int threads = 0;
};

// Reads the Claude Code and Codex transcripts into the ledger: the line readers and the
// recording of replies (LedgerScanner.cpp), and the locked scan pass that reads every
// transcript from its cursor and writes the ledger back (LedgerScanPass.cpp).
class LedgerScanner {
public:
    using Failure = LedgerScanFailure;

    // Which line reader a source's transcripts go to.
    enum class Kind { claude, codex };

    struct Source {
        QString providerID; // "claude", "claude-<slug>", "codex"
        Kind kind;
        QStringList roots; // folders searched recursively
    };

    // One reply as a reader hands it to record().
    struct Reply {
        TokenTotals tokens; // replies = 1
        QString model;
        qint64 promptSize = 0; // only for the long-context decision
        QString conversation;
        qint64 date = 0; // seconds since 1970
        // The local day and the model key (with "@long") when the reader worked them out;
        // record() does it otherwise.
        QString dayKey;
        QString modelKey;
    };

    // What one line gives the ledger: a Claude reply id to count once, a reply, or both.
    struct Event {
        qsizetype key = -1; // the id's index in the file's keys; -1: no id
        bool hasReply = false;
        Reply reply;
    };

    // What is new in one transcript, read without touching the ledger.
    struct FileScan {
        enum class Outcome {
            untouched, // nothing new, gone or not a regular file: not read
            emptied,   // shrank to nothing: its cursor starts again
            read,
        };
        Outcome outcome = Outcome::untouched;
        LedgerData::Cursor cursor; // where the next pass starts
        std::vector<Event> events; // in line order
        // The reply ids of the events, valid UTF-8, each once: a later line with an id the
        // file already gave could only be passed over by the merge, so it is not an event.
        LedgerStringSet keys;
        std::vector<std::size_t> keyHashes; // LedgerStringSet::hashOf of each key
    };

    static constexpr int maxThreads = 16;

    using Options = LedgerScanOptions;

    static constexpr qint64 readSize = 4 * 1024 * 1024;
    static constexpr qint64 lineLimit = 16 * 1024 * 1024;
    static constexpr qint64 longLinePart = 256 * 1024;
    static constexpr qint64 compactionProbe = 1024;
    static constexpr qint64 codexLineLimit = 65'535;
    static constexpr int backupsKept = StoredFile::backupsKept;
    static constexpr qint64 countLimit = 1'000'000'000'000; // per usage count

    LedgerScanner();
    ~LedgerScanner();
    LedgerScanner(const LedgerScanner&) = delete;
    LedgerScanner& operator=(const LedgerScanner&) = delete;

    // The first failure of the pass; the pass stops at the next line.
    std::optional<Failure> failure;
    // Whether the pass changed the ledger at all (a day, a seen id or a cursor).
    bool changed = false;

    // --- line readers ---------------------------------------------------------------
    void scanClaudeLine(std::string_view line, const QString& file, const QString& providerID, LedgerData& ledger);
    void scanCodexLine(std::string_view line, const QString& file, const QString& providerID,
                       LedgerData::Cursor& cursor, LedgerData& ledger);
    // Adds one reply to the ledger's days; may set failure.
    void record(const Reply& reply, const QString& providerID, LedgerData& ledger);

    // Whether every "...tokens..." number is whole and within 0...10^12, recursively.
    static bool isValidUsage(const simdjson::dom::object& usage);
    static TokenTotals codexUsage(const simdjson::dom::object& usage);
    // Whether the first bytes of a Codex line begin a compaction record.
    static bool isCompactedRecord(std::string_view probe);

    // --- the pass -------------------------------------------------------------------
    // One source per Claude Code profile (in the given order), then "codex" with
    // ".codex/sessions" and ".codex/archived_sessions" below home.
    static QList<Source> sources(const QList<ClaudeProfile>& profiles, const QString& home);
    // Creates the ledger folder, takes the lock without waiting (StoredFile::Error(busy)
    // when another pass holds it) and runs update().
    static void runLocked(const QString& ledgerPath, const QList<Source>& sources, const platform::Clock& clock,
                          const Options& options = {});
    // The pass itself: read, migrate or scan, verify unchanged, back up (dated by clock),
    // save, prune.
    static void update(const QString& ledgerPath, const QList<Source>& sources, const platform::Clock& clock,
                       const Options& options = {});
    // A version-1 ledger rescanned from byte 0, its old days kept where the rescan made none.
    static LedgerData rebuild(qint64 version, const QMap<QString, QMap<QString, LedgerDay>>& days,
                              const QString& ledgerPath, const QList<Source>& sources);
    // A source's transcripts as listed, with each one's size at the listing (-1 when it was no
    // longer a regular file or could not be looked at).
    struct Listing {
        QStringList files;
        std::vector<qint64> sizes;
    };
    // One listing per source, in order: the regular "*.jsonl" files below its roots, depth
    // first, names in byte order; hidden entries and links are left out.
    static QList<Listing> listSources(const QList<Source>& sources) { return walk(sources).listings(); }
    // Every source's folders, walked once (LedgerScanSources.cpp): the listings, made only when
    // asked for, and a digest of all of it (every source with its roots, every file's name, as
    // its bytes, and size), which the note of the last listing keeps.
    class Walk {
    public:
        QList<Listing> listings() const;
        QByteArray digest() const; // hex

    private:
        friend class LedgerScanner;
        struct Tree;
        std::shared_ptr<const Tree> m_tree;
    };
    static Walk walk(const QList<Source>& sources);
    // Whether a pass would find anything to read: a transcript whose size differs from its
    // cursor's offset (no cursor: offset 0), or a Codex rollout without a cursor (it may take
    // over the cursor of a moved one).
    static bool hasNewData(const QMap<QString, LedgerData::Cursor>& cursors, const QList<Source>& sources,
                           const QList<Listing>& listings);
    // Reads what is new in one transcript into the ledger; false when nothing was read.
    bool scanFile(const QString& path, const QString& providerID, Kind kind, LedgerData& ledger);
    // Reads what is new in one transcript from cursor on. Touches no shared state: readers
    // of different files may run on different threads, each with its own scanner.
    FileScan readFile(const QString& path, Kind kind, LedgerData::Cursor cursor);
    // Adds what readFile found to the ledger: ids already seen are passed over, replies are
    // recorded, the cursor is stored. Stops at a failure. True when the file was read.
    bool merge(FileScan& scan, const QString& path, const QString& providerID, LedgerData& ledger);
    // The threads a pass uses for options: one per core (or as asked), at most maxThreads.
    static int threadCount(const Options& options);

    // The line readers proper: what a line gives goes to the file's events, the ledger is not
    // touched.
    void readClaudeLine(std::string_view line, const QString& file, FileScan& scan);
    void readCodexLine(std::string_view line, const QString& file, LedgerData::Cursor& cursor, FileScan& scan);

private:
    void dispatch(std::string_view line, const QString& path, Kind kind, LedgerData::Cursor& cursor, FileScan& scan);
    // Works out the local day and the model key of a reply, so merging does not have to.
    void settle(Reply& reply);
    // The local day of a moment, "yyyy-MM-dd": the day last asked for is kept with its bounds,
    // since a transcript's replies mostly fall on one day.
    QString dayKey(qint64 secondsSinceEpoch);
    // The text of UTF-8 bytes, shared with the last call's when the bytes are the same: a
    // transcript names one model and one session again and again.
    struct SharedText {
        std::string bytes;
        QString text;
        bool valid = false;
    };
    static const QString& sharedText(SharedText& last, std::string_view bytes);

    // What record() looked up last, so the replies of one file, which mostly go to the same
    // day, model and conversation, are added without looking anything up again. The pointers
    // stay valid while the maps are only added to; merge() starts each file afresh.
    struct RecordCache {
        QString providerID;
        QString dayKey;
        LedgerDay* day = nullptr;
        QString model;
        qint64* output = nullptr;
        QString modelKey;
        TokenTotals* byModel = nullptr;
        QString conversation;
    };
    void record(const Reply& reply, const QString& providerID, LedgerData& ledger, RecordCache* cache);
    // Scans every listed file of every source; stops early when failure is set or the budget
    // is spent. Only files whose size differs from their cursor's offset are read. Each group
    // of sources is planned (planGroup), then read and merged (readGroup).
    void scanSources(const QList<Source>& sources, const QList<Listing>& listings, LedgerData& ledger,
                     const Options& options, qint64 startedMs);
    // The sources in the groups they are read in: all in one group, or each in its own when
    // one's root lies at or below another's (then each is planned after the one before merged).
    static std::vector<std::vector<qsizetype>> sourceGroups(const QList<Source>& sources);
    // What the pass does with one listed transcript.
    struct Plan {
        QString file;
        const Source* source = nullptr;
        std::optional<QString> takesOver; // the path whose cursor this file takes over
        LedgerData::Cursor cursor;        // where reading starts
        qint64 size = -1;                 // as listed
        bool read = true;                 // false when the listed size says there is nothing to read
    };
    struct Elsewhere;
    // The listing step: every listed file of the group's sources with its cursor, in listing
    // order; a file without a cursor may take over the cursor of one not listed (elsewhere is
    // made on first need and shared by the groups of one pass).
    static std::vector<Plan> planGroup(const std::vector<qsizetype>& group, const QList<Source>& sources,
                                       const QList<Listing>& listings, const LedgerData& ledger,
                                       std::optional<Elsewhere>& elsewhere);
    // The per-source step: reads the planned files (on a pool of threads when there are
    // several) and merges them in order. False when the pass is to stop (a failure, the budget).
    bool readGroup(const std::vector<Plan>& plans, LedgerData& ledger, const Options& options, qint64 startedMs);
    static qint64 monotonicMs();

    // Parses a small JSON object (a usage object, a Codex line) from a reused padded copy.
    std::optional<simdjson::dom::object> parseObject(std::string_view json);

    struct FreeDeleter {
        void operator()(char* p) const;
    };
    std::unique_ptr<simdjson::dom::parser> m_parser;
    std::unique_ptr<char, FreeDeleter> m_readBuffer; // m_readSize bytes, allocated on first read
    qint64 m_readSize = readSize;
    std::string m_scratch;                           // parse input plus simdjson's padding
    // What the readers worked out last (see dayKey, sharedText, settle).
    QString m_dayKey;
    qint64 m_dayStart = 0;
    qint64 m_dayEnd = 0; // empty: nothing kept
    SharedText m_model;
    SharedText m_session;
    QString m_modelKeyOf;
    bool m_modelKeyLong = false;
    QString m_modelKey;
    // The conversation of the last reply, and what it was made from.
    enum class ConversationFrom { nothing, claudeSession, claudeFile, codexFile };
    ConversationFrom m_conversationFrom = ConversationFrom::nothing;
    QString m_conversationFile;
    QString m_conversation;
};
