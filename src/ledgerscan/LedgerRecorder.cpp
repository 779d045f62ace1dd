#include "ledgerscan/LedgerRecorder.h"

#include "ledgerscan/APIPricing.h"
#include "ledgerscan/LedgerBytes.h"

bool LedgerRecorder::merge(const LedgerFileScan& scan, const QString& path, const QString& providerID, LedgerData& ledger)
{
    switch (scan.outcome) {
    case LedgerFileScan::Outcome::untouched:
        return false;
    case LedgerFileScan::Outcome::unreadable:
        unreadable.append(path);
        return false;
    case LedgerFileScan::Outcome::emptied:
        ledger.cursors.insert(path, scan.cursor);
        changed = true;
        return false;
    case LedgerFileScan::Outcome::read:
        break;
    }
    RecordCache cache;
    // A stored seen set left as its file holds it is read once for all of the file's ids.
    ledger.seen.lookUpInBase(scan.keys);
    for (const LedgerFileScan::Event& event : scan.events) {
        if (event.key >= 0) {
            const std::string_view key = scan.keys.at(event.key);
            if (!ledger.seen.insert(key, scan.keyHashes[std::size_t(event.key)])) {
                // Counted before, in another transcript or an earlier pass: at most its growth.
                if (event.hasReply && event.grows && !ledger.booked.isEmpty()) {
                    grow(key, event.reply, providerID, ledger);
                    if (failure)
                        return true;
                }
                continue;
            }
            changed = true;
            if (event.hasReply && event.grows && event.reply.date >= bookedSince)
                ledger.booked.insert(QString::fromUtf8(key.data(), qsizetype(key.size())),
                                     LedgerData::Booked{event.reply.date, event.reply.tokens});
        }
        if (event.hasReply) {
            record(event.reply, providerID, ledger, &cache);
            if (failure)
                return true;
        }
    }
    auto stored = ledger.cursors.find(path);
    if (stored == ledger.cursors.end()) {
        ledger.cursors.insert(path, scan.cursor);
        changed = true;
    } else if (*stored != scan.cursor) {
        // A new time of change alone (a last line still being written, a file touched) goes
        // with the ledger when it is written anyway, but is no reason to write it.
        LedgerData::Cursor timeOnly = *stored;
        if (timeOnly.file && scan.cursor.file)
            timeOnly.file->changed = scan.cursor.file->changed;
        if (timeOnly != scan.cursor)
            changed = true;
        *stored = scan.cursor;
    }
    return true;
}

void LedgerRecorder::grow(std::string_view key, const LedgerFileScan::Reply& reply, const QString& providerID,
                          LedgerData& ledger)
{
    const auto booked = ledger.booked.find(QString::fromUtf8(key.data(), qsizetype(key.size())));
    if (booked == ledger.booked.end())
        return; // counted in full long ago
    TokenTotals& was = booked->tokens;
    const TokenTotals& now = reply.tokens;
    TokenTotals more;
    more.input = std::max<qint64>(0, now.input - was.input);
    more.output = std::max<qint64>(0, now.output - was.output);
    more.cacheWrite = std::max<qint64>(0, now.cacheWrite - was.cacheWrite);
    more.cacheRead = std::max<qint64>(0, now.cacheRead - was.cacheRead);
    more.cacheWrite1h = std::max<qint64>(0, now.cacheWrite1h - was.cacheWrite1h);
    if (more == TokenTotals{})
        return;
    // The same reply: the difference goes to the day it was counted on (a reply that runs past
    // midnight stays on the day it began, however the passes fall between its lines), with
    // its line's model, as no new reply.
    LedgerFileScan::Reply grown = reply;
    grown.tokens = more;
    if (grown.date != booked->date) {
        grown.date = booked->date;
        grown.dayKey.clear();
    }
    record(grown, providerID, ledger, nullptr);
    if (failure)
        return;
    was.input += more.input;
    was.output += more.output;
    was.cacheWrite += more.cacheWrite;
    was.cacheRead += more.cacheRead;
    was.cacheWrite1h += more.cacheWrite1h;
}

void LedgerRecorder::record(const LedgerFileScan::Reply& reply, const QString& providerID, LedgerData& ledger)
{
    record(reply, providerID, ledger, nullptr);
}

void LedgerRecorder::record(const LedgerFileScan::Reply& reply, const QString& providerID, LedgerData& ledger, RecordCache* cache)
{
    const QString dayKey = reply.dayKey.isEmpty() ? LedgerBytes::localDayKey(reply.date) : reply.dayKey;
    LedgerDay* day = cache && cache->day && cache->dayKey == dayKey && cache->providerID == providerID ? cache->day : nullptr;
    if (!day) {
        QMap<QString, LedgerDay>& providerDays = ledger.days[providerID];
        auto existing = providerDays.find(dayKey);
        if (existing == providerDays.end())
            existing = providerDays.insert(dayKey, LedgerDay{});
        day = &*existing;
        if (cache)
            *cache = RecordCache{providerID, dayKey, day, {}, nullptr, {}, nullptr, {}};
    }
    // A new day starts at zero, so checking every day is checking the days that existed.
    const TokenTotals& t = day->totals;
    if (t.input > LedgerData::countLimit || t.output > LedgerData::countLimit
        || t.cacheWrite > LedgerData::countLimit || t.cacheRead > LedgerData::countLimit) {
        failure = LedgerScanFailure::invalidCounts;
        return;
    }
    changed = true;
    day->totals += reply.tokens;

    if (cache && cache->output && cache->model == reply.model) {
        *cache->output += reply.tokens.output;
    } else {
        qint64& output = day->outputByModel[reply.model];
        output += reply.tokens.output;
        if (cache) {
            cache->model = reply.model;
            cache->output = &output;
        }
    }

    QString modelKey = reply.modelKey;
    if (modelKey.isEmpty()) {
        const APIPricing::Entry* entry = APIPricing::entry(reply.model);
        const bool isLong = entry && entry->longAbove && reply.promptSize > *entry->longAbove;
        modelKey = isLong ? reply.model + APIPricing::longSuffix : reply.model;
    }
    if (cache && cache->byModel && cache->modelKey == modelKey) {
        *cache->byModel += reply.tokens;
    } else {
        TokenTotals& byModel = day->byModel[modelKey];
        byModel += reply.tokens;
        if (cache) {
            cache->modelKey = modelKey;
            cache->byModel = &byModel;
        }
    }

    if (!cache || cache->conversation.isNull() || cache->conversation != reply.conversation) {
        day->conversations.insert(reply.conversation);
        if (cache)
            cache->conversation = reply.conversation;
    }
}
