#pragma once

// The background half of a ledger read: the file's bytes, decoded and
// summarised, plus its modification date. Touches nothing of the store.

#include "ledger/LedgerStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct LedgerRead {
    // Set on success when a file was there; none when there was no file.
    std::optional<LedgerSummary> summary;
    // Set when the file could not be read or decoded.
    std::optional<LedgerStore::Failure> failure;
    // The file's modification date (final symbolic link not followed), read
    // after the summary; invalid when there was none.
    QDateTime modified;
    // The damaged ledgers the scan kept aside beside the file ("ledger.damaged-*.json"),
    // names only, in name order: whether a new one appears tells that the history was started
    // afresh.
    QStringList damagedCopies;
    // What the pass that wrote the file noted: the transcripts it could not read, and the
    // backup it rebuilt a damaged ledger from (empty: from the transcripts alone).
    QStringList unreadable;
    std::optional<QString> rebuiltFrom;

    static LedgerRead load(const QString& path, const QDateTime& now, const LedgerCalendar& calendar);
};
