#pragma once

#include "ledgerscan/APIPricing.h"
#include "ledgerscan/LedgerBytes.h"
#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerFileScan.h"
#include "ledgerscan/LedgerJsonShape.h"
#include "ledgerscan/LedgerQuickJson.h"
#include "ledgerscan/LedgerSource.h"

#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simdjson::dom {
class object;
class parser;
} // namespace simdjson::dom

// The line readers of the two transcript formats: what a Claude Code or Codex line gives (a
// reply id to count once, a reply, a Codex model or running total) goes to the file's events,
// with each reply's local day and model key worked out. The ledger is not touched. What a
// transcript repeats line after line (its model, its session, its day) is kept from the last
// line, so one reader reads one file at a time.
class LedgerLineReader {
public:
    static constexpr qint64 codexLineLimit = 65'535;
    static constexpr qint64 countLimit = 1'000'000'000'000; // per usage count

    // What a line's counts came to: read, none to give (as a full parse finds too), or not
    // decided by the quick reader (the full parse must tell).
    enum class Quick { counts, nothing, unsure };

    LedgerLineReader();
    ~LedgerLineReader();
    LedgerLineReader(const LedgerLineReader&) = delete;
    LedgerLineReader& operator=(const LedgerLineReader&) = delete;

    // The longest first line of a rollout that is parsed for its session.
    static constexpr qint64 headLimit = 4 * 1024 * 1024;
    // How long after a fork was made its copy of the parent's lines may be stamped (its lines
    // are written at once, the fork's own work comes after a model's answer).
    static constexpr qint64 forkReplayWindow = 2000; // ms
    // The replay's end of a fork whose first line tells no time: the window then runs from its
    // first token count.
    static constexpr qint64 forkMadeUntold = std::numeric_limits<qint64>::min();

    // Before the first line of a file read from this cursor.
    void beginFile(const LedgerData::Cursor& cursor);
    // After the last line read: replies of a rollout that named no model go under "unknown".
    void endFile(LedgerFileScan& scan);
    // The first line of a rollout read from its first byte (also handed to readCodexLine):
    // which session it is (a rollout of the session counted before repeats what was counted),
    // whether it is a fork or a subagent (the parent's lines it copies are not its own work),
    // and the model its session names.
    void readCodexHead(std::string_view line, LedgerData::Cursor& cursor);
    void readClaudeLine(std::string_view line, const QString& file, LedgerFileScan& scan);
    // Moves the cursor's model and running total as the line says.
    void readCodexLine(std::string_view line, const QString& file, LedgerData::Cursor& cursor, LedgerFileScan& scan);

    // Whether every "...tokens..." number is whole and within 0...10^12, recursively.
    static bool isValidUsage(const simdjson::dom::object& usage);
    static TokenTotals codexUsage(const simdjson::dom::object& usage);
    // Whether the first bytes of a Codex line begin a compaction record.
    static bool isCompactedRecord(std::string_view probe);

    // The byte sequences without which a line of a kind gives nothing, so that a reader of
    // many lines can pass over those without either ("usage" for Claude Code, however the line
    // is spaced, and found near a reply's end; "turn_context" and "token_count" for Codex,
    // where a second is none).
    static std::pair<const LedgerBytes::Needle*, const LedgerBytes::Needle*> lineFilter(LedgerSourceKind kind);

private:
    // The counts of a Codex token line.
    struct CodexCounts {
        std::string_view stamp;
        TokenTotals total;
        std::optional<TokenTotals> last;
    };
    Quick quickCodexLine(std::string_view line, CodexCounts& counts);
    Quick parsedCodexLine(std::string_view line, CodexCounts& counts);
    // The counts of the usage object whose needle ends at usageAt; none when it is not closed,
    // not JSON or holds impossible counts.
    std::optional<TokenTotals> claudeUsageAt(std::string_view line, std::size_t usageAt);
    // What a Claude Code line says of its reply: found by the byte searches in a compact line
    // (the usage object then read from usageAt), else by parsing the line whole.
    struct ClaudeFields {
        std::size_t usageAt = std::string_view::npos;
        std::optional<TokenTotals> tokens; // of a parsed line: none when impossible
        std::string key;                   // the dedupe key, when hasKey
        bool hasKey = false;
        std::optional<std::string_view> model; // of a parsed line
        std::optional<std::string_view> stamp;
        std::optional<std::string_view> session;
    };
    // The fields of a line that is a Claude Code reply laid out otherwise than compact; false
    // when it is no reply (not JSON, not of type "assistant", no usage object).
    bool parsedClaudeFields(std::string_view line, ClaudeFields& fields);
    void addClaudeReply(std::string_view line, const ClaudeFields& fields, const QString& file, LedgerFileScan& scan);
    // Keeps the shape of the usage object the quick reader read last.
    void takeClaudeShape();

    // Works out the local day and the model key of a reply, so merging does not have to.
    void settle(LedgerFileScan::Reply& reply);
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

    // Parses a small JSON object (a usage object, a Codex line) from a reused padded copy.
    std::optional<simdjson::dom::object> parseObject(std::string_view json);

    LedgerQuickJson m_quick;
    // The shapes of the last usage object and Codex token line read, with their counts as slots
    // (roles: input, output, cache write, cache read, 1-hour cache write; the time stamp, then
    // cached input, input and output of the running total and of the last turn).
    static constexpr int claudeRoles = 5;
    static constexpr int codexRoles = 7;
    LedgerJsonShape m_claudeShape;
    LedgerJsonShape m_codexShape;
    bool m_codexShapeHasLast = false;
    // Books the replies read before the rollout named its model under this one.
    void nameModel(const QString& model, LedgerFileScan& scan);
    static const QString& unknownModel();
    // The events of this file's Codex replies read before it named a model.
    std::vector<std::size_t> m_unnamed;
    std::unique_ptr<simdjson::dom::parser> m_parser;
    std::string m_scratch; // parse input plus simdjson's padding
    // What the readers worked out last (see dayKey, sharedText, settle).
    QString m_dayKey;
    qint64 m_dayStart = 0;
    qint64 m_dayEnd = 0; // empty: nothing kept
    SharedText m_model;
    SharedText m_session;
    QString m_entryOf; // the model whose price entry m_entry is
    const APIPricing::Entry* m_entry = nullptr;
    QString m_modelKeyOf;
    bool m_modelKeyLong = false;
    QString m_modelKey;
    // The conversation of the last reply, and what it was made from.
    enum class ConversationFrom { nothing, claudeSession, claudeFile, codexFile };
    ConversationFrom m_conversationFrom = ConversationFrom::nothing;
    QString m_conversationFile;
    QString m_conversation;
};
