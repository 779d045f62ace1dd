#pragma once

#include "core/ErrorCode.h"
#include "core/StoredFile.h"

// The scan's own failures, each of which the worker turns into an exit status.
// Thrown as LedgerScanError; the ledger file's other failures are StoredFile::Error
// (newerVersion, busy, tooLarge, notRegularFile, changedSinceRead) and DecodingError.
enum class LedgerScanFailure {
    inputTooLarge,    // reserved: no step raises it (status 65)
    unreadableSource, // a transcript could not be read (status 74)
    invalidCounts,    // token counts outside the accepted range (status 66)
};

using LedgerScanError = FailureError<LedgerScanFailure>;

// How the headless scan ends: its process exit status, which the worker returns and the
// app's ledger store turns into a sentence. The numbers are what the two sides speak.
enum class LedgerScanStatus : int {
    done = 0,
    failed = 1,             // anything else: a file, folder or coding error, a bad argument
    inputTooLarge = 65,     // LedgerScanFailure::inputTooLarge
    invalidCounts = 66,     // LedgerScanFailure::invalidCounts
    unreadableSource = 74,  // LedgerScanFailure::unreadableSource
    busy = 75,              // another scan holds the ledger's lock
    newerVersion = 78,      // the ledger was written by a newer version
};
