#include "ledger/LedgerScanner.h"

#include "ledger/APIPricing.h"
#include "ledger/LedgerBytes.h"

#include <QFileInfo>

#include <simdjson.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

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
const QString longSuffix = QStringLiteral("@long");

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
        return qint64(std::min<quint64>(value.get_uint64().value_unsafe(), quint64(LedgerScanner::countLimit)));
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

} // namespace

LedgerScanner::LedgerScanner() : m_parser(std::make_unique<simdjson::dom::parser>()) {}

LedgerScanner::~LedgerScanner() = default;

void LedgerScanner::FreeDeleter::operator()(char* p) const
{
    std::free(p);
}

std::optional<object> LedgerScanner::parseObject(std::string_view json)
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

bool LedgerScanner::isValidUsage(const object& usage)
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

TokenTotals LedgerScanner::codexUsage(const object& usage)
{
    TokenTotals totals;
    totals.cacheRead = count(usage, "cached_input_tokens");
    totals.input = std::max<qint64>(0, count(usage, "input_tokens") - totals.cacheRead);
    totals.output = count(usage, "output_tokens");
    return totals;
}

bool LedgerScanner::isCompactedRecord(std::string_view probe)
{
    return LedgerBytes::isCompactedRecord(probe);
}

void LedgerScanner::scanClaudeLine(std::string_view line, const QString& file, const QString& providerID, LedgerData& ledger)
{
    FileScan scan;
    scan.outcome = FileScan::Outcome::read;
    readClaudeLine(line, file, scan.events);
    for (Event& event : scan.events) {
        if (event.hasKey) {
            if (!ledger.seen.insert(event.key))
                continue; // counted before, here or in another transcript
            changed = true;
        }
        if (event.hasReply)
            record(event.reply, providerID, ledger);
    }
}

void LedgerScanner::readClaudeLine(std::string_view line, const QString& file, std::vector<Event>& events)
{
    // Claude Code writes the type and the usage near the end of a reply's line, so looking
    // from the end finds them at once in the lines that count.
    if (assistantType.findLast(line) == std::string_view::npos || usageKey.findLast(line) == std::string_view::npos)
        return;
    const auto usageBytes = LedgerBytes::objectAfter(usageObject, line);
    if (!usageBytes)
        return;
    const auto usage = parseObject(*usageBytes);
    // A reply with impossible counts is passed over; it must not stall every later scan.
    if (!usage || !isValidUsage(*usage))
        return;

    const auto modelBytes = LedgerBytes::stringAfter(modelValue, line);
    const QString model = modelBytes ? LedgerBytes::text(*modelBytes) : QStringLiteral("unknown");
    if (model == synthetic)
        return;

    // The id goes to the merge, which counts a reply only the first time its id is seen (here
    // or in another transcript); a reply without a readable date still marks its id.
    Event event;
    std::optional<std::string> key;
    if (const auto id = LedgerBytes::stringAfter(messageId, line))
        key = "msg_" + std::string(*id);
    else if (const auto request = LedgerBytes::stringAfter(requestId, line))
        key = std::string(*request);
    if (key) {
        QByteArray storage;
        event.key = std::string(validUtf8(*key, storage));
        event.hasKey = true;
    }

    const auto stamp = LedgerBytes::stringAfter(timestampValue, line, true);
    const auto date = stamp ? LedgerBytes::parseISO8601(*stamp) : std::nullopt;
    if (!date) {
        if (event.hasKey)
            events.push_back(std::move(event));
        return;
    }

    Reply& reply = event.reply;
    reply.tokens.input = count(*usage, "input_tokens");
    reply.tokens.output = count(*usage, "output_tokens");
    reply.tokens.cacheWrite = count(*usage, "cache_creation_input_tokens");
    reply.tokens.cacheRead = count(*usage, "cache_read_input_tokens");
    if (const auto creation = objectMember(*usage, "cache_creation"))
        reply.tokens.cacheWrite1h = count(*creation, "ephemeral_1h_input_tokens");
    reply.tokens.replies = 1;
    reply.model = model;
    const auto session = LedgerBytes::stringAfter(sessionValue, line);
    reply.conversation = QStringLiteral("claude:") + (session ? LedgerBytes::text(*session) : fileStem(file));
    reply.promptSize = reply.tokens.input + reply.tokens.cacheWrite + reply.tokens.cacheRead;
    reply.date = *date;
    settle(reply);
    event.hasReply = true;
    events.push_back(std::move(event));
}

void LedgerScanner::scanCodexLine(std::string_view line, const QString& file, const QString& providerID,
                                  LedgerData::Cursor& cursor, LedgerData& ledger)
{
    const LedgerData::Cursor before = cursor;
    std::vector<Event> events;
    readCodexLine(line, file, cursor, events);
    if (cursor != before)
        changed = true;
    for (Event& event : events)
        record(event.reply, providerID, ledger);
}

void LedgerScanner::readCodexLine(std::string_view line, const QString& file, LedgerData::Cursor& cursor,
                                  std::vector<Event>& events)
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

    QString stem = fileStem(file);
    if (stem.size() >= 36)
        stem = stem.right(36);
    Event event;
    Reply& reply = event.reply;
    reply.tokens = tokens;
    reply.model = *cursor.model;
    reply.conversation = QStringLiteral("codex:") + stem;
    reply.promptSize = last ? last->input + last->cacheRead : tokens.input + tokens.cacheRead;
    reply.date = *date;
    settle(reply);
    event.hasReply = true;
    events.push_back(std::move(event));
}

void LedgerScanner::settle(Reply& reply)
{
    reply.dayKey = LedgerBytes::localDayKey(reply.date);
    const APIPricing::Entry* entry = APIPricing::entry(reply.model);
    const bool isLong = entry && entry->longAbove && reply.promptSize > *entry->longAbove;
    reply.modelKey = isLong ? reply.model + longSuffix : reply.model;
}

void LedgerScanner::record(const Reply& reply, const QString& providerID, LedgerData& ledger)
{
    const QString dayKey = reply.dayKey.isEmpty() ? LedgerBytes::localDayKey(reply.date) : reply.dayKey;
    QMap<QString, LedgerDay>& providerDays = ledger.days[providerID];
    auto existing = providerDays.find(dayKey);
    if (existing != providerDays.end()) {
        const TokenTotals& t = existing->totals;
        if (t.input > LedgerData::countLimit || t.output > LedgerData::countLimit
            || t.cacheWrite > LedgerData::countLimit || t.cacheRead > LedgerData::countLimit) {
            failure = Failure::invalidCounts;
            return;
        }
    } else {
        existing = providerDays.insert(dayKey, LedgerDay{});
    }
    LedgerDay& day = *existing;
    changed = true;
    day.totals += reply.tokens;
    day.outputByModel[reply.model] += reply.tokens.output;
    if (!reply.modelKey.isEmpty()) {
        day.byModel[reply.modelKey] += reply.tokens;
    } else {
        const APIPricing::Entry* entry = APIPricing::entry(reply.model);
        const bool isLong = entry && entry->longAbove && reply.promptSize > *entry->longAbove;
        day.byModel[isLong ? reply.model + longSuffix : reply.model] += reply.tokens;
    }
    day.conversations.insert(reply.conversation);
}
