#pragma once

#include <QtGlobal>

#include <optional>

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
