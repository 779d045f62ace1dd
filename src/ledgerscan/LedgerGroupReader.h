#pragma once

#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerScanOptions.h"
#include "ledgerscan/LedgerScanPlanner.h"
#include "ledgerscan/LedgerTranscriptReader.h"

#include <vector>

class LedgerRecorder;

// The per-source step of a pass: reads a group's planned transcripts (on a pool of threads when
// there are several) and hands them to the recorder in listing order, so the seen ids, the days
// and the cursors come out as one reader would leave them, however many read.
class LedgerGroupReader {
public:
    static constexpr int maxThreads = 16;
    // How much transcript the pool may read ahead of the merge (the results waiting to be
    // merged are a small part of it).
    static constexpr quint64 windowBytes = 64 * 1024 * 1024;

    // startedMs: when the pass began (monotonicMs), for the options' time budget.
    LedgerGroupReader(LedgerRecorder& recorder, const LedgerScanOptions& options, qint64 startedMs);

    // False when the pass is to stop: the recorder failed, or the budget is spent.
    bool read(const std::vector<LedgerScanPlanner::Plan>& plans, LedgerData& ledger);

    // The threads a pass uses for options: one per core (or as asked), at most maxThreads.
    static int threadCount(const LedgerScanOptions& options);
    // The clock the time budget is measured with.
    static qint64 monotonicMs();

private:
    // Merges one planned file; false when the pass is to stop.
    bool mergeOne(const LedgerScanPlanner::Plan& plan, const LedgerFileScan& scan, LedgerData& ledger);
    bool readOnPool(const std::vector<LedgerScanPlanner::Plan>& plans, const std::vector<std::size_t>& reads,
                    int threads, LedgerData& ledger);

    LedgerRecorder& m_recorder;
    const LedgerScanOptions& m_options;
    const qint64 m_startedMs;
    LedgerTranscriptReader m_reader; // for the files read on this thread
};
