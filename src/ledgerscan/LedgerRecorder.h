#pragma once

#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerErrors.h"
#include "ledgerscan/LedgerFileScan.h"

#include <QString>
#include <QStringList>

#include <optional>

// Adds what the readers found to the ledger, one file at a time and in listing order: ids
// already seen are passed over, replies are added to their day, model and conversation, the
// file's cursor is stored. Keeps the pass's first failure and whether the ledger changed.
class LedgerRecorder {
public:
    // The first failure of the pass; the pass stops at the next line.
    std::optional<LedgerScanFailure> failure;
    // Whether the pass changed the ledger at all (a day, a seen id or a cursor).
    bool changed = false;
    // Replies from this time on (seconds since 1970) keep what they were counted with, so that
    // a later line of theirs, in a later pass or another file, adds what it shows beyond it.
    qint64 bookedSince = 0;
    // The folders that could not be listed and the transcripts that could not be read, in
    // listing order.
    QStringList unreadable;

    // Adds what a reader found in one transcript. Stops at a failure. True when the file was read.
    bool merge(const LedgerFileScan& scan, const QString& path, const QString& providerID, LedgerData& ledger);
    // Adds one reply to the ledger's days; may set failure.
    void record(const LedgerFileScan::Reply& reply, const QString& providerID, LedgerData& ledger);

private:
    // A reply whose id was counted before: what its line shows beyond what it was counted with.
    void grow(std::string_view key, const LedgerFileScan::Reply& reply, const QString& providerID, LedgerData& ledger);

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
    void record(const LedgerFileScan::Reply& reply, const QString& providerID, LedgerData& ledger, RecordCache* cache);
};
