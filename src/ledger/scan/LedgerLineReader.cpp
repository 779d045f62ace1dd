#include "ledger/scan/LedgerLineReader.h"

#include "ledger/scan/APIPricing.h"
#include "ledger/scan/LedgerBytes.h"

#include <QFileInfo>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

using LedgerBytes::Needle;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

namespace {

// The byte sequences the readers look for, quotes included.
const Needle usageKey(R"("usage")");
const Needle assistantType(R"("type":"assistant")");
const Needle usageObject(R"("usage":{)");
const Needle modelValue(R"("model":")");
const Needle messageId(R"("id":"msg_)");
const Needle requestId(R"("requestId":")");
const Needle timestampValue(R"("timestamp":")");
const Needle sessionValue(R"("sessionId":")");
const Needle turnContext(R"("turn_context")");
const Needle tokenCount(R"("token_count")");

const QString synthetic = QStringLiteral("<synthetic>");

std::optional<object> objectMember(const object& parent, std::string_view key)
{
    object result;
    if (parent.at_key(key).get(result) != simdjson::SUCCESS)
        return std::nullopt;
    return result;
}

// A count: 0 when absent or not a number.
qint64 count(const object& parent, std::string_view key)
{
    element value;
    if (parent.at_key(key).get(value) != simdjson::SUCCESS)
        return 0;
    switch (value.type()) {
    case element_type::INT64:
        return value.get_int64().value_unsafe();
    case element_type::UINT64:
        return qint64(std::min<quint64>(value.get_uint64().value_unsafe(), quint64(LedgerLineReader::countLimit)));
    case element_type::DOUBLE: {
        const double d = value.get_double().value_unsafe();
        return std::isfinite(d) && std::fabs(d) < 9e18 ? qint64(d) : 0;
    }
    default:
        return 0;
    }
}

// Ids and keys go into the ledger as valid UTF-8, invalid sequences replaced.
std::string_view validUtf8(std::string_view bytes, QByteArray& storage)
{
    if (simdjson::validate_utf8(bytes.data(), bytes.size()))
        return bytes;
    storage = LedgerBytes::text(bytes).toUtf8();
    return std::string_view(storage.constData(), std::size_t(storage.size()));
}

QString fileStem(const QString& file)
{
    return QFileInfo(file).completeBaseName();
}

// A Claude Code usage object's counts, as one reply.
TokenTotals claudeUsage(const object& usage)
{
    TokenTotals tokens;
    tokens.input = count(usage, "input_tokens");
    tokens.output = count(usage, "output_tokens");
    tokens.cacheWrite = count(usage, "cache_creation_input_tokens");
    tokens.cacheRead = count(usage, "cache_read_input_tokens");
    if (const auto creation = objectMember(usage, "cache_creation"))
        tokens.cacheWrite1h = count(*creation, "ephemeral_1h_input_tokens");
    tokens.replies = 1;
    return tokens;
}

// The output count of a usage object that is the same as `previous` but for that count (a
// plain whole number within the per-count limit in both); nothing otherwise.
std::optional<qint64> onlyOutputDiffers(std::string_view previous, std::string_view now)
{
    static constexpr std::string_view key = R"("output_tokens":)";
    const std::size_t at = now.find(key);
    if (at == std::string_view::npos || now.substr(0, at + key.size()) != previous.substr(0, at + key.size()))
        return std::nullopt;
    const auto digitsEnd = [&](std::string_view bytes) {
        std::size_t end = at + key.size();
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
            ++end;
        return end;
    };
    const std::size_t nowEnd = digitsEnd(now);
    const std::size_t previousEnd = digitsEnd(previous);
    const std::string_view digits = now.substr(at + key.size(), nowEnd - at - key.size());
    if (digits.empty() || previousEnd == at + key.size() || (digits.size() > 1 && digits[0] == '0')
        || now.substr(nowEnd) != previous.substr(previousEnd))
        return std::nullopt;
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > LedgerLineReader::countLimit)
        return std::nullopt;
    return value;
}

// Each count of a reply raised to what a later line of it shows.
void raise(TokenTotals& reply, const TokenTotals& later)
{
    reply.input = std::max(reply.input, later.input);
    reply.output = std::max(reply.output, later.output);
    reply.cacheWrite = std::max(reply.cacheWrite, later.cacheWrite);
    reply.cacheRead = std::max(reply.cacheRead, later.cacheRead);
    reply.cacheWrite1h = std::max(reply.cacheWrite1h, later.cacheWrite1h);
}

} // namespace

LedgerLineReader::LedgerLineReader() : m_parser(std::make_unique<simdjson::dom::parser>()) {}

LedgerLineReader::~LedgerLineReader() = default;

std::optional<object> LedgerLineReader::parseObject(std::string_view json)
{
    // The parser reads up to SIMDJSON_PADDING bytes past the end; one reused buffer spares
    // an allocation per line.
    if (m_scratch.size() < json.size() + simdjson::SIMDJSON_PADDING)
        m_scratch.resize(json.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(m_scratch.data(), json.data(), json.size());
    element root;
    if (m_parser->parse(m_scratch.data(), json.size(), false).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    object result;
    if (root.get(result) != simdjson::SUCCESS)
        return std::nullopt;
    return result;
}

bool LedgerLineReader::isValidUsage(const object& usage)
{
    for (auto field : usage) {
        const element value = field.value;
        switch (value.type()) {
        case element_type::OBJECT:
            if (!isValidUsage(value.get_object().value_unsafe()))
                return false;
            break;
        case element_type::INT64:
        case element_type::UINT64:
        case element_type::DOUBLE: {
            if (field.key.find("tokens") == std::string_view::npos)
                break;
            if (value.type() == element_type::UINT64) {
                if (value.get_uint64().value_unsafe() > quint64(countLimit))
                    return false;
            } else if (value.type() == element_type::INT64) {
                const qint64 v = value.get_int64().value_unsafe();
                if (v < 0 || v > countLimit)
                    return false;
            } else {
                const double d = value.get_double().value_unsafe();
                if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > double(countLimit))
                    return false;
            }
            break;
        }
        default:
            break;
        }
    }
    return true;
}

TokenTotals LedgerLineReader::codexUsage(const object& usage)
{
    TokenTotals totals;
    totals.cacheRead = count(usage, "cached_input_tokens");
    totals.input = std::max<qint64>(0, count(usage, "input_tokens") - totals.cacheRead);
    totals.output = count(usage, "output_tokens");
    return totals;
}

bool LedgerLineReader::isCompactedRecord(std::string_view probe)
{
    return LedgerBytes::isCompactedRecord(probe);
}

std::pair<const Needle*, const Needle*> LedgerLineReader::lineFilter(LedgerSourceKind kind)
{
    if (kind == LedgerSourceKind::codex)
        return {&turnContext, &tokenCount};
    return {&assistantType, nullptr};
}

void LedgerLineReader::readClaudeLine(std::string_view line, const QString& file, LedgerFileScan& scan)
{
    // Claude Code writes the type and the usage near the end of a reply's line, so looking
    // from the end finds them at once in the lines that count.
    if (assistantType.findLast(line) == std::string_view::npos || usageKey.findLast(line) == std::string_view::npos)
        return;

    // Claude Code streams one reply as several lines that share its id (one per content
    // block), each with the same input and cache counts and the output so far: the reply is
    // the file's first line with the id, with the largest counts any of its lines shows.
    QByteArray keyStorage;
    std::optional<std::string_view> key;
    std::string prefixed;
    if (const auto id = LedgerBytes::stringAfter(messageId, line)) {
        prefixed.reserve(id->size() + 4);
        prefixed.append("msg_").append(*id);
        key = validUtf8(prefixed, keyStorage);
    } else if (const auto request = LedgerBytes::stringAfter(requestId, line)) {
        key = validUtf8(*request, keyStorage);
    }
    const std::size_t keyHash = key ? LedgerStringSet::hashOf(*key) : 0;
    const bool known = key && scan.keys.contains(*key, keyHash);

    const auto usageBytes = LedgerBytes::objectAfter(usageObject, line);
    if (!usageBytes)
        return;
    if (known) {
        const std::size_t index = std::size_t(scan.keys.ownIndexOf(*key, keyHash));
        LedgerFileScan::Event& event = scan.events[scan.keyEvents[index]];
        if (!event.hasReply)
            return;
        std::string& previous = scan.keyUsage[index];
        // A later line mostly differs from the one before in its output count alone: then
        // that count is read from the bytes, and nothing is parsed.
        if (const auto output = onlyOutputDiffers(previous, *usageBytes)) {
            event.reply.tokens.output = std::max(event.reply.tokens.output, *output);
            previous.assign(*usageBytes);
            return;
        }
        const auto usage = parseObject(*usageBytes);
        if (!usage || !isValidUsage(*usage))
            return;
        raise(event.reply.tokens, claudeUsage(*usage));
        previous.assign(*usageBytes);
        return;
    }
    const auto usage = parseObject(*usageBytes);
    // A reply with impossible counts is passed over; it must not stall every later scan.
    if (!usage || !isValidUsage(*usage))
        return;

    static const QString unknown = QStringLiteral("unknown");
    const auto modelBytes = LedgerBytes::stringAfter(modelValue, line);
    const QString& model = modelBytes ? sharedText(m_model, *modelBytes) : unknown;
    if (model == synthetic)
        return;

    // The id goes to the merge, which counts a reply only the first time its id is seen (here
    // or in another transcript); a reply without a readable date still marks its id.
    LedgerFileScan::Event event;
    if (key) {
        scan.keys.insert(*key, keyHash);
        scan.keyHashes.push_back(keyHash);
        scan.keyEvents.push_back(scan.events.size());
        scan.keyUsage.emplace_back(*usageBytes);
        event.key = scan.keys.size() - 1;
    }

    const auto stamp = LedgerBytes::stringAfter(timestampValue, line, true);
    const auto date = stamp ? LedgerBytes::parseISO8601(*stamp) : std::nullopt;
    if (!date) {
        if (event.key >= 0)
            scan.events.push_back(std::move(event));
        return;
    }

    LedgerFileScan::Reply& reply = event.reply;
    reply.tokens = claudeUsage(*usage);
    reply.model = model;
    if (const auto session = LedgerBytes::stringAfter(sessionValue, line)) {
        if (m_conversationFrom != ConversationFrom::claudeSession || m_session.bytes != *session) {
            m_conversation = QStringLiteral("claude:") + sharedText(m_session, *session);
            m_conversationFrom = ConversationFrom::claudeSession;
        }
    } else if (m_conversationFrom != ConversationFrom::claudeFile || m_conversationFile != file) {
        m_conversation = QStringLiteral("claude:") + fileStem(file);
        m_conversationFrom = ConversationFrom::claudeFile;
        m_conversationFile = file;
    }
    reply.conversation = m_conversation;
    reply.promptSize = reply.tokens.input + reply.tokens.cacheWrite + reply.tokens.cacheRead;
    reply.date = *date;
    settle(reply);
    event.hasReply = true;
    scan.events.push_back(std::move(event));
}

void LedgerLineReader::readCodexLine(std::string_view line, const QString& file, LedgerData::Cursor& cursor,
                                  LedgerFileScan& scan)
{
    if (turnContext.isIn(line)) {
        if (const auto model = LedgerBytes::stringAfter(modelValue, line))
            cursor.model = LedgerBytes::text(*model);
        return;
    }
    if (line.size() > std::size_t(codexLineLimit) || !tokenCount.isIn(line))
        return;

    const auto root = parseObject(line);
    if (!root)
        return;
    const auto payload = objectMember(*root, "payload");
    std::string_view type;
    if (!payload || payload->at_key("type").get(type) != simdjson::SUCCESS || type != "token_count")
        return;
    const auto info = objectMember(*payload, "info");
    const auto totalUsage = info ? objectMember(*info, "total_token_usage") : std::nullopt;
    std::string_view stamp;
    if (!totalUsage || root->at_key("timestamp").get(stamp) != simdjson::SUCCESS)
        return;
    const auto date = LedgerBytes::parseISO8601(stamp);
    if (!date)
        return;
    const auto lastUsage = objectMember(*info, "last_token_usage");
    // Impossible counts are passed over, leaving the file's running total as it was.
    if (!isValidUsage(*totalUsage) || (lastUsage && !isValidUsage(*lastUsage)))
        return;

    const TokenTotals total = codexUsage(*totalUsage);
    const std::optional<TokenTotals> last = lastUsage ? std::optional(codexUsage(*lastUsage)) : std::nullopt;
    const TokenTotals previous = cursor.codexTotal.value_or(TokenTotals{});
    cursor.codexTotal = total;
    if (!cursor.model)
        return; // counts before the first turn context only set the baseline

    TokenTotals tokens;
    if (total.input < previous.input || total.output < previous.output || total.cacheRead < previous.cacheRead) {
        tokens = last.value_or(total); // the running total restarted
    } else {
        tokens.input = total.input - previous.input;
        tokens.output = total.output - previous.output;
        tokens.cacheRead = total.cacheRead - previous.cacheRead;
    }
    if (tokens.input + tokens.output + tokens.cacheRead < 1)
        return;
    tokens.replies = 1;

    if (m_conversationFrom != ConversationFrom::codexFile || m_conversationFile != file) {
        QString stem = fileStem(file);
        if (stem.size() >= 36)
            stem = stem.right(36);
        m_conversation = QStringLiteral("codex:") + stem;
        m_conversationFrom = ConversationFrom::codexFile;
        m_conversationFile = file;
    }
    LedgerFileScan::Event event;
    LedgerFileScan::Reply& reply = event.reply;
    reply.tokens = tokens;
    reply.model = *cursor.model;
    reply.conversation = m_conversation;
    reply.promptSize = last ? last->input + last->cacheRead : tokens.input + tokens.cacheRead;
    reply.date = *date;
    settle(reply);
    event.hasReply = true;
    scan.events.push_back(std::move(event));
}

void LedgerLineReader::settle(LedgerFileScan::Reply& reply)
{
    reply.dayKey = dayKey(reply.date);
    // A transcript names the same model reply after reply: its price entry is looked up once.
    if (m_entryOf.isNull() || m_entryOf != reply.model) {
        m_entryOf = reply.model;
        m_entry = APIPricing::entry(reply.model);
    }
    const APIPricing::Entry* entry = m_entry;
    const bool isLong = entry && entry->longAbove && reply.promptSize > *entry->longAbove;
    if (m_modelKey.isNull() || isLong != m_modelKeyLong || m_modelKeyOf != reply.model) {
        m_modelKeyOf = reply.model;
        m_modelKeyLong = isLong;
        m_modelKey = isLong ? reply.model + APIPricing::longSuffix : reply.model;
    }
    reply.modelKey = m_modelKey;
}

QString LedgerLineReader::dayKey(qint64 secondsSinceEpoch)
{
    if (secondsSinceEpoch >= m_dayStart && secondsSinceEpoch < m_dayEnd)
        return m_dayKey;
    m_dayKey = LedgerBytes::localDayKey(secondsSinceEpoch);
    m_dayStart = m_dayEnd = 0;
    const std::time_t t = std::time_t(secondsSinceEpoch);
    std::tm local{};
    if (m_dayKey.isEmpty() || !::localtime_r(&t, &local))
        return m_dayKey;
    // The day's bounds at this moment's offset from UTC; kept only when both ends fall on this
    // day at midnight and one second before the next, so a day whose offset changes (summer
    // time) is worked out moment by moment.
    const qint64 start = secondsSinceEpoch - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    const qint64 end = start + 86'400;
    const auto isAt = [&](qint64 moment, int hour, int minute, int second) {
        const std::time_t at = std::time_t(moment);
        std::tm tm{};
        return ::localtime_r(&at, &tm) && tm.tm_year == local.tm_year && tm.tm_yday == local.tm_yday
            && tm.tm_hour == hour && tm.tm_min == minute && tm.tm_sec == second;
    };
    if (isAt(start, 0, 0, 0) && isAt(end - 1, 23, 59, 59)) {
        m_dayStart = start;
        m_dayEnd = end;
    }
    return m_dayKey;
}

const QString& LedgerLineReader::sharedText(SharedText& last, std::string_view bytes)
{
    if (!last.valid || last.bytes != bytes) {
        last.bytes.assign(bytes);
        last.text = LedgerBytes::text(bytes);
        last.valid = true;
    }
    return last.text;
}
