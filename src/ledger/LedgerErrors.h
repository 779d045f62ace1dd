#pragma once

#include <stdexcept>

// The scan's own failures, each of which the worker turns into an exit status.
enum class LedgerScanFailure {
    inputTooLarge,    // reserved: no step raises it (status 65)
    unreadableSource, // a transcript could not be read (status 74)
    invalidCounts,    // token counts outside the accepted range (status 66)
};

class LedgerScanError : public std::runtime_error {
public:
    explicit LedgerScanError(LedgerScanFailure failure);
    LedgerScanFailure failure() const { return m_failure; }

private:
    LedgerScanFailure m_failure;
};

// What can go wrong with the ledger as a stored file.
enum class LedgerFileFailure {
    notRegularFile,
    changedSinceRead,
    newerVersion, // written by a newer version: never read further or written (status 78)
    busy,         // another scan holds the lock (status 75)
    tooLarge,
};

class LedgerFileError : public std::runtime_error {
public:
    explicit LedgerFileError(LedgerFileFailure failure);
    LedgerFileFailure failure() const { return m_failure; }

private:
    LedgerFileFailure m_failure;
};

// The bytes are not a ledger: not JSON, a required member missing or of the wrong type,
// or a version below 1.
class LedgerDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
