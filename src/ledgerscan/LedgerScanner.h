#pragma once

#include "core/StoredFile.h"
#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerScanOptions.h"
#include "ledgerscan/LedgerSource.h"

#include <QList>
#include <QMap>
#include <QString>

class ClaudeProfile;
namespace platform {
class Clock;
}

// Brings the ledger up to date with the Claude Code and Codex transcripts: the locked pass that
// walks the sources (LedgerWalk), plans what to read (LedgerScanPlanner), reads every group of
// sources (LedgerGroupReader, one LedgerTranscriptReader per thread) into the ledger
// (LedgerRecorder) and writes the ledger back.
class LedgerScanner {
public:
    using Failure = LedgerScanFailure;
    using Kind = LedgerSourceKind;
    using Source = LedgerSource;
    using Listing = LedgerListing;
    using Options = LedgerScanOptions;

    static constexpr int backupsKept = StoredFile::backupsKept;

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
                              const QString& ledgerPath, const QList<Source>& sources, qint64 bookedSince = 0);
    // The time from which replies keep what they were counted with (LedgerData::bookedDays back).
    static qint64 bookedSince(const platform::Clock& clock);

private:
    // The newest backup of the ledger that loads (version 2 or later), noted as rebuilt from
    // it; else an empty ledger noted as rebuilt from the transcripts alone.
    static LedgerData restoreFromBackups(const QString& ledgerPath, const platform::Clock& clock);
    // Reads every listed file of every source into the ledger, group by group; stops early at a
    // failure (thrown as LedgerScanError) or when the budget is spent. True when the ledger changed.
    // Replies since bookedSince (seconds since 1970) keep what they were counted with.
    static bool scanSources(const QList<Source>& sources, const QList<Listing>& listings, LedgerData& ledger,
                            const Options& options, qint64 startedMs, qint64 bookedSince);
};
