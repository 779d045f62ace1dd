#pragma once

#include "app/core/ErrorCode.h"
#include "app/core/StoredFile.h"

// The scan's own failures, each of which the worker turns into an exit status.
// Thrown as LedgerScanError; the ledger file's other failures are StoredFile::Error
// (newerVersion, busy, tooLarge, notRegularFile, changedSinceRead) and DecodingError.
enum class LedgerScanFailure {
    inputTooLarge,    // reserved: no step raises it (status 65)
    unreadableSource, // a transcript could not be read (status 74)
    invalidCounts,    // token counts outside the accepted range (status 66)
};

using LedgerScanError = FailureError<LedgerScanFailure>;
