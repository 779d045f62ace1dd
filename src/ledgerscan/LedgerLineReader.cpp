#include "ledgerscan/LedgerLineReader.h"

#include "ledgerscan/APIPricing.h"
#include "ledgerscan/LedgerBytes.h"

#include <QFileInfo>

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>

using LedgerBytes::Needle;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

namespace {

// The byte sequences the readers look for, quotes included.
const Needle usageKey(R"("usage")");
const Needle assistantType(R"("type":"assistant")");
const Needle assistantValue(R"("assistant")");
const Needle usageObject(R"("usage":{)");
const Needle modelValue(R"("model":")");
const Needle modelKey(R"("model")");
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

using Quick = LedgerLineReader::Quick;

// A count as count() reads it, from the quick reader's values; none where a decimal would be cut
// to a whole number (the full parse decides those).
std::optional<qint64> quickCount(const LedgerQuickJson& json, int object, std::string_view key)
{
    const int at = json.member(object, key);
    if (at < 0)
        return 0;
    switch (json.at(at).kind) {
    case LedgerQuickJson::Kind::integer:
        return json.at(at).integer;
    case LedgerQuickJson::Kind::decimal:
        return std::nullopt;
    default:
        return 0;
    }
}

// isValidUsage over the quick reader's values.
Quick quickValidUsage(const LedgerQuickJson& json, int object)
{
    for (int child = LedgerQuickJson::firstChild(object); child < json.at(object).end; child = json.next(child)) {
        const LedgerQuickJson::Value& value = json.at(child);
        if (value.kind == LedgerQuickJson::Kind::object) {
            if (const Quick inner = quickValidUsage(json, child); inner != Quick::counts)
                return inner;
        } else if ((value.kind == LedgerQuickJson::Kind::integer || value.kind == LedgerQuickJson::Kind::decimal)
                   && value.key.find("tokens") != std::string_view::npos) {
            if (value.kind == LedgerQuickJson::Kind::decimal)
                return Quick::unsure;
            if (value.integer < 0 || value.integer > LedgerLineReader::countLimit)
                return Quick::nothing;
        }
    }
    return Quick::counts;
}

// isValidUsage and claudeUsage over the quick reader's values (the first member of a name
// counts, as when a parsed object is asked for it).
Quick quickClaudeUsage(const LedgerQuickJson& json, int usage, TokenTotals& tokens)
{
    if (const Quick valid = quickValidUsage(json, usage); valid != Quick::counts)
        return valid;
    const auto input = quickCount(json, usage, "input_tokens");
    const auto output = quickCount(json, usage, "output_tokens");
    const auto cacheWrite = quickCount(json, usage, "cache_creation_input_tokens");
    const auto cacheRead = quickCount(json, usage, "cache_read_input_tokens");
    const int creation = json.member(usage, "cache_creation");
    const auto cacheWrite1h = creation >= 0 && json.at(creation).kind == LedgerQuickJson::Kind::object
        ? quickCount(json, creation, "ephemeral_1h_input_tokens")
        : std::optional<qint64>(0);
    if (!input || !output || !cacheWrite || !cacheRead || !cacheWrite1h)
        return Quick::unsure; // count() cuts a decimal to a whole number: the full parse says which
    tokens = {};
    tokens.input = *input;
    tokens.output = *output;
    tokens.cacheWrite = *cacheWrite;
    tokens.cacheRead = *cacheRead;
    tokens.cacheWrite1h = *cacheWrite1h;
    tokens.replies = 1;
    return Quick::counts;
}

// codexUsage over the quick reader's values.
std::optional<TokenTotals> quickCodexUsage(const LedgerQuickJson& json, int usage)
{
    const auto cached = quickCount(json, usage, "cached_input_tokens");
    const auto input = quickCount(json, usage, "input_tokens");
    const auto output = quickCount(json, usage, "output_tokens");
    if (!cached || !input || !output)
        return std::nullopt;
    TokenTotals totals;
    totals.cacheRead = *cached;
    totals.input = std::max<qint64>(0, *input - totals.cacheRead);
    totals.output = *output;
    return totals;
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

// The counts isValidUsage looks at: numbers named "...tokens..." in the object or in objects
// inside it (not in arrays).
void markChecked(const LedgerQuickJson& json, int object, std::vector<char>& checked)
{
    for (int child = LedgerQuickJson::firstChild(object); child < json.at(object).end; child = json.next(child)) {
        const LedgerQuickJson::Value& value = json.at(child);
        if (value.kind == LedgerQuickJson::Kind::object)
            markChecked(json, child, checked);
        else if (value.kind == LedgerQuickJson::Kind::integer && value.key.find("tokens") != std::string_view::npos)
            checked[std::size_t(child)] = 1;
    }
}

// The slots of a shape: every number read, with its role when it is one of `roles` (a value's
// index for each role, -1 for none) and checked when `checked` says so; and the strings named in
// `roles`.
std::vector<LedgerJsonShape::SlotSpec> shapeSlots(const LedgerQuickJson& json, const std::vector<int>& roles,
                                                  const std::vector<char>& checked)
{
    std::vector<LedgerJsonShape::SlotSpec> slots;
    const int end = json.at(0).end;
    for (int index = 1; index < end; ++index) {
        const LedgerQuickJson::Value& value = json.at(index);
        int role = -1;
        for (std::size_t r = 0; r < roles.size(); ++r) {
            if (roles[r] == index)
                role = int(r);
        }
        const bool isNumber = value.kind == LedgerQuickJson::Kind::integer || value.kind == LedgerQuickJson::Kind::decimal;
        if (isNumber || (value.kind == LedgerQuickJson::Kind::string && role >= 0))
            slots.push_back({index, role, checked[std::size_t(index)] != 0});
    }
    return slots;
}

// A role's value when it is a whole number, else -1 (a count of 0, as count() reads it).
int wholeNumberAt(const LedgerQuickJson& json, int index)
{
    return index >= 0 && json.at(index).kind == LedgerQuickJson::Kind::integer ? index : -1;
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
    return {&usageKey, nullptr};
}

std::optional<TokenTotals> LedgerLineReader::claudeUsageAt(std::string_view line, std::size_t usageAt)
{
    // The object starts at the needle's last byte. Most have the shape of the one before; the
    // rest are read by the quick reader, and what it cannot decide is parsed in full.
    const std::string_view from = line.substr(usageAt + usageObject.size() - 1);
    LedgerJsonShape::Found found[claudeRoles] = {};
    switch (m_claudeShape.match(from, false, found)) {
    case LedgerJsonShape::Outcome::matched: {
        TokenTotals tokens;
        tokens.input = found[0].integer;
        tokens.output = found[1].integer;
        tokens.cacheWrite = found[2].integer;
        tokens.cacheRead = found[3].integer;
        tokens.cacheWrite1h = found[4].integer;
        tokens.replies = 1;
        return tokens;
    }
    case LedgerJsonShape::Outcome::outOfRange:
        return std::nullopt;
    case LedgerJsonShape::Outcome::different:
        break;
    }
    std::optional<std::string_view> bytes = m_quick.read(from, false);
    if (bytes) {
        TokenTotals tokens;
        switch (quickClaudeUsage(m_quick, 0, tokens)) {
        case Quick::counts:
            takeClaudeShape();
            return tokens;
        case Quick::nothing:
            return std::nullopt;
        case Quick::unsure:
            break;
        }
    } else {
        bytes = LedgerBytes::objectAfter(usageObject, line);
        if (!bytes)
            return std::nullopt;
    }
    const auto usage = parseObject(*bytes);
    if (!usage || !isValidUsage(*usage))
        return std::nullopt;
    return claudeUsage(*usage);
}

void LedgerLineReader::takeClaudeShape()
{
    const LedgerQuickJson& json = m_quick;
    std::vector<char> checked(std::size_t(json.at(0).end), 0);
    markChecked(json, 0, checked);
    const int creation = json.member(0, "cache_creation");
    const std::vector<int> roles = {
        wholeNumberAt(json, json.member(0, "input_tokens")),
        wholeNumberAt(json, json.member(0, "output_tokens")),
        wholeNumberAt(json, json.member(0, "cache_creation_input_tokens")),
        wholeNumberAt(json, json.member(0, "cache_read_input_tokens")),
        wholeNumberAt(json, json.member(creation, "ephemeral_1h_input_tokens")),
    };
    m_claudeShape.take(json, shapeSlots(json, roles, checked), countLimit);
}

void LedgerLineReader::readClaudeLine(std::string_view line, const QString& file, LedgerFileScan& scan)
{
    // Claude Code writes compact JSON, with the type and the usage near the end of a reply's
    // line, so looking from the end finds them at once in the lines that count. A line laid out
    // otherwise (a space after a colon, say) that may be a reply is parsed whole.
    ClaudeFields fields;
    const std::size_t typeAt = assistantType.findLast(line);
    const std::size_t usageAt = typeAt == std::string_view::npos ? typeAt : usageObject.findLast(line);
    if (usageAt != std::string_view::npos)
        fields.stamp = LedgerBytes::stringAfter(timestampValue, line, true);
    if (fields.stamp) {
        // The model is looked for once the line turns out to be a reply's first.
        fields.usageAt = usageAt;
        if (const auto id = LedgerBytes::stringAfter(messageId, line)) {
            fields.key.reserve(id->size() + 4);
            fields.key.append("msg_").append(*id);
            fields.hasKey = true;
        } else if (const auto request = LedgerBytes::stringAfter(requestId, line)) {
            fields.key.assign(*request);
            fields.hasKey = true;
        }
        fields.session = LedgerBytes::stringAfter(sessionValue, line);
    } else if (fields = {}; !assistantValue.isIn(line) || !usageKey.isIn(line) || !parsedClaudeFields(line, fields)) {
        return;
    }
    addClaudeReply(line, fields, file, scan);
}

bool LedgerLineReader::parsedClaudeFields(std::string_view line, ClaudeFields& fields)
{
    const auto root = parseObject(line);
    std::string_view type;
    if (!root || root->at_key("type").get(type) != simdjson::SUCCESS || type != "assistant")
        return false;
    const auto message = objectMember(*root, "message");
    const auto usage = message ? objectMember(*message, "usage") : std::nullopt;
    if (!usage)
        return false;
    // The usage object is checked and counted here, as the quick reader would.
    if (isValidUsage(*usage))
        fields.tokens = claudeUsage(*usage);
    std::string_view text;
    if (message->at_key("id").get(text) == simdjson::SUCCESS && text.starts_with("msg_")) {
        fields.key.assign(text);
        fields.hasKey = true;
    } else if (root->at_key("requestId").get(text) == simdjson::SUCCESS) {
        fields.key.assign(text);
        fields.hasKey = true;
    }
    // The views point into the parser's document, which lives until the next parse: the reply
    // is made before that.
    if (message->at_key("model").get(text) == simdjson::SUCCESS)
        fields.model = text;
    if (root->at_key("timestamp").get(text) == simdjson::SUCCESS)
        fields.stamp = text;
    if (root->at_key("sessionId").get(text) == simdjson::SUCCESS)
        fields.session = text;
    return true;
}

void LedgerLineReader::addClaudeReply(std::string_view line, const ClaudeFields& fields, const QString& file,
                                      LedgerFileScan& scan)
{
    const auto tokensOf = [&]() -> std::optional<TokenTotals> {
        return fields.usageAt != std::string_view::npos ? claudeUsageAt(line, fields.usageAt) : fields.tokens;
    };

    // Claude Code streams one reply as several lines that share its id (one per content
    // block), each with the same input and cache counts and the output so far: the reply is
    // the file's first line with the id, with the largest counts any of its lines shows.
    QByteArray keyStorage;
    std::optional<std::string_view> key;
    if (fields.hasKey)
        key = validUtf8(fields.key, keyStorage);
    const std::size_t keyHash = key ? LedgerStringSet::hashOf(*key) : 0;
    const bool known = key && scan.keys.contains(*key, keyHash);
    if (known) {
        LedgerFileScan::Event& event = scan.events[scan.keyEvents[std::size_t(scan.keys.ownIndexOf(*key, keyHash))]];
        if (!event.hasReply)
            return;
        if (const auto later = tokensOf())
            raise(event.reply.tokens, *later);
        return;
    }
    const auto tokens = tokensOf();
    // A reply with impossible counts is passed over; it must not stall every later scan.
    if (!tokens)
        return;

    const std::optional<std::string_view> modelBytes = fields.usageAt != std::string_view::npos
        ? LedgerBytes::stringAfter(modelValue, line)
        : fields.model;
    const QString& model = modelBytes ? sharedText(m_model, *modelBytes) : unknownModel();
    if (model == synthetic)
        return;

    // The id goes to the merge, which counts a reply only the first time its id is seen (here
    // or in another transcript); a reply without a readable date still marks its id.
    LedgerFileScan::Event event;
    event.grows = true;
    if (key) {
        scan.keys.insert(*key, keyHash);
        scan.keyHashes.push_back(keyHash);
        scan.keyEvents.push_back(scan.events.size());
        event.key = scan.keys.size() - 1;
    }

    const auto date = fields.stamp ? LedgerBytes::parseISO8601(*fields.stamp) : std::nullopt;
    if (!date) {
        if (event.key >= 0)
            scan.events.push_back(std::move(event));
        return;
    }

    LedgerFileScan::Reply& reply = event.reply;
    reply.tokens = *tokens;
    reply.model = model;
    if (const auto& session = fields.session) {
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

LedgerLineReader::Quick LedgerLineReader::quickCodexLine(std::string_view line, CodexCounts& counts)
{
    // Token lines mostly have the shape of the one before.
    LedgerJsonShape::Found found[codexRoles] = {};
    switch (m_codexShape.match(line, true, found)) {
    case LedgerJsonShape::Outcome::matched: {
        const auto usage = [&](int first) {
            TokenTotals totals;
            totals.cacheRead = found[first].integer;
            totals.input = std::max<qint64>(0, found[first + 1].integer - totals.cacheRead);
            totals.output = found[first + 2].integer;
            return totals;
        };
        counts.stamp = found[0].text;
        counts.total = usage(1);
        counts.last = m_codexShapeHasLast ? std::optional(usage(4)) : std::nullopt;
        return Quick::counts;
    }
    case LedgerJsonShape::Outcome::outOfRange:
        return Quick::nothing;
    case LedgerJsonShape::Outcome::different:
        break;
    }

    if (!m_quick.read(line, true))
        return Quick::unsure;
    const LedgerQuickJson& json = m_quick;
    const int payload = json.member(0, "payload");
    const int type = json.member(payload, "type");
    if (type < 0 || json.at(type).kind != LedgerQuickJson::Kind::string || json.at(type).text != "token_count")
        return Quick::nothing;
    const int info = json.member(payload, "info");
    const int total = json.member(info, "total_token_usage");
    const int stamp = json.member(0, "timestamp");
    if (total < 0 || json.at(total).kind != LedgerQuickJson::Kind::object || stamp < 0
        || json.at(stamp).kind != LedgerQuickJson::Kind::string)
        return Quick::nothing;
    int last = json.member(info, "last_token_usage");
    if (last >= 0 && json.at(last).kind != LedgerQuickJson::Kind::object)
        last = -1;
    for (const int usage : {total, last}) {
        if (usage < 0)
            continue;
        if (const Quick valid = quickValidUsage(json, usage); valid != Quick::counts)
            return valid;
    }
    const auto totalCounts = quickCodexUsage(json, total);
    const auto lastCounts = last >= 0 ? quickCodexUsage(json, last) : std::optional<TokenTotals>(TokenTotals{});
    if (!totalCounts || !lastCounts)
        return Quick::unsure;
    counts.stamp = json.at(stamp).text;
    counts.total = *totalCounts;
    counts.last = last >= 0 ? lastCounts : std::nullopt;

    std::vector<char> checked(std::size_t(json.at(0).end), 0);
    std::vector<int> roles(codexRoles, -1);
    roles[0] = stamp;
    for (const auto& [usage, first] : {std::pair{total, 1}, std::pair{last, 4}}) {
        if (usage < 0)
            continue;
        markChecked(json, usage, checked);
        roles[std::size_t(first)] = wholeNumberAt(json, json.member(usage, "cached_input_tokens"));
        roles[std::size_t(first) + 1] = wholeNumberAt(json, json.member(usage, "input_tokens"));
        roles[std::size_t(first) + 2] = wholeNumberAt(json, json.member(usage, "output_tokens"));
    }
    m_codexShape.take(json, shapeSlots(json, roles, checked), countLimit);
    m_codexShapeHasLast = last >= 0;
    return Quick::counts;
}

LedgerLineReader::Quick LedgerLineReader::parsedCodexLine(std::string_view line, CodexCounts& counts)
{
    const auto root = parseObject(line);
    if (!root)
        return Quick::nothing;
    const auto payload = objectMember(*root, "payload");
    std::string_view type;
    if (!payload || payload->at_key("type").get(type) != simdjson::SUCCESS || type != "token_count")
        return Quick::nothing;
    const auto info = objectMember(*payload, "info");
    const auto totalUsage = info ? objectMember(*info, "total_token_usage") : std::nullopt;
    std::string_view stamp;
    if (!totalUsage || root->at_key("timestamp").get(stamp) != simdjson::SUCCESS)
        return Quick::nothing;
    const auto lastUsage = objectMember(*info, "last_token_usage");
    // Impossible counts are passed over, leaving the file's running total as it was.
    if (!isValidUsage(*totalUsage) || (lastUsage && !isValidUsage(*lastUsage)))
        return Quick::nothing;
    counts.stamp = stamp;
    counts.total = codexUsage(*totalUsage);
    counts.last = lastUsage ? std::optional(codexUsage(*lastUsage)) : std::nullopt;
    return Quick::counts;
}

void LedgerLineReader::readCodexLine(std::string_view line, const QString& file, LedgerData::Cursor& cursor,
                                  LedgerFileScan& scan)
{
    if (turnContext.isIn(line)) {
        if (const auto model = LedgerBytes::stringAfter(modelValue, line)) {
            cursor.model = LedgerBytes::text(*model);
        } else if (modelKey.isIn(line)) {
            // Not written compact ("model": "..."): the parsed line says.
            const auto root = parseObject(line);
            const auto payload = root ? objectMember(*root, "payload") : std::nullopt;
            std::string_view named;
            if (payload && payload->at_key("model").get(named) == simdjson::SUCCESS)
                cursor.model = LedgerBytes::text(named);
        }
        if (cursor.model)
            nameModel(*cursor.model, scan);
        return;
    }
    if (line.size() > std::size_t(codexLineLimit) || !tokenCount.isIn(line))
        return;

    CodexCounts counts;
    Quick read = quickCodexLine(line, counts);
    if (read == Quick::unsure)
        read = parsedCodexLine(line, counts);
    if (read != Quick::counts)
        return;
    int ms = 0;
    const std::optional<qint64> date = LedgerBytes::parseISO8601(counts.stamp, &ms);
    if (!date)
        return;
    const TokenTotals& total = counts.total;
    const std::optional<TokenTotals>& last = counts.last;
    const TokenTotals previous = cursor.codexTotal.value_or(TokenTotals{});
    cursor.codexTotal = total;
    // The copy of a parent's lines at the start of a fork: its totals are the parent's. A fork
    // whose first line tells no time was made when its first token count was written.
    if (cursor.codexReplayUntil) {
        const qint64 at = *date * 1000 + ms;
        if (*cursor.codexReplayUntil == forkMadeUntold)
            cursor.codexReplayUntil = at + forkReplayWindow;
        if (at <= *cursor.codexReplayUntil)
            return;
        cursor.codexReplayUntil.reset();
    }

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
    // A rollout of the same session read again from its start repeats the replies counted
    // before: only those after them are new, whenever they are dated.
    LedgerData::Cursor::CodexMark& mark = cursor.codexCounted ? *cursor.codexCounted : cursor.codexCounted.emplace();
    if (++mark.read <= mark.counted)
        return;
    mark.counted = mark.read;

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
    reply.conversation = m_conversation;
    reply.promptSize = last ? last->input + last->cacheRead : tokens.input + tokens.cacheRead;
    reply.date = *date;
    event.hasReply = true;
    if (cursor.model) {
        reply.model = *cursor.model;
        settle(reply);
    } else {
        // Counted before the rollout names its model: booked under the model a later line
        // names, else under "unknown" (endFile).
        m_unnamed.push_back(scan.events.size());
    }
    scan.events.push_back(std::move(event));
}

void LedgerLineReader::readCodexHead(std::string_view line, LedgerData::Cursor& cursor)
{
    const auto root = line.size() <= std::size_t(headLimit) ? parseObject(line) : std::nullopt;
    std::optional<object> payload;
    std::string_view type;
    if (root && root->at_key("type").get(type) == simdjson::SUCCESS && type == "session_meta")
        payload = objectMember(*root, "payload");

    // The session: the id the session's first line names, else that line's digest (a rollout
    // written before Codex named sessions there, or not a rollout at all).
    std::string_view id;
    QString session;
    if (payload
        && ((payload->at_key("id").get(id) == simdjson::SUCCESS && !id.empty())
            || (payload->at_key("session_id").get(id) == simdjson::SUCCESS && !id.empty())))
        session = LedgerBytes::text(id);
    else
        session = QStringLiteral("#") + QString::number(quint64(std::hash<std::string_view>{}(line)), 16);
    if (cursor.codexCounted && cursor.codexCounted->session == session)
        cursor.codexCounted->read = 0;
    else
        cursor.codexCounted = LedgerData::Cursor::CodexMark{session, 0, 0};
    if (!payload)
        return;

    std::string_view named;
    if (!cursor.model && payload->at_key("model").get(named) == simdjson::SUCCESS && !named.empty())
        cursor.model = LedgerBytes::text(named);

    // A fork or a spawned subagent: the parent's lines follow, copied, up to the moment it was
    // made (their own times, or that moment).
    std::string_view parent;
    const bool forked = (payload->at_key("forked_from_id").get(parent) == simdjson::SUCCESS && !parent.empty())
        || (payload->at_key("parent_thread_id").get(parent) == simdjson::SUCCESS && !parent.empty())
        || payload->at_pointer("/source/subagent/thread_spawn").is<object>();
    if (!forked)
        return;
    std::string_view stamp;
    int ms = 0;
    std::optional<qint64> at;
    if (root->at_key("timestamp").get(stamp) == simdjson::SUCCESS || payload->at_key("timestamp").get(stamp) == simdjson::SUCCESS)
        at = LedgerBytes::parseISO8601(stamp, &ms);
    cursor.codexReplayUntil = at ? *at * 1000 + ms + forkReplayWindow : forkMadeUntold;
}

void LedgerLineReader::nameModel(const QString& model, LedgerFileScan& scan)
{
    for (const std::size_t index : m_unnamed) {
        if (index >= scan.events.size())
            continue;
        LedgerFileScan::Reply& reply = scan.events[index].reply;
        reply.model = model;
        settle(reply);
    }
    m_unnamed.clear();
}

void LedgerLineReader::endFile(LedgerFileScan& scan)
{
    if (!m_unnamed.empty())
        nameModel(unknownModel(), scan);
}

const QString& LedgerLineReader::unknownModel()
{
    static const QString unknown = QStringLiteral("unknown");
    return unknown;
}

void LedgerLineReader::beginFile(const LedgerData::Cursor&)
{
    m_unnamed.clear();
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
