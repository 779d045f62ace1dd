#pragma once

namespace platform {
class Clock;
}

// The headless ledger worker: `tallyvane --ledger-scan [path]`.
// Runs before any Qt application object exists, prints nothing, and returns the exit status.
// clock dates the ledger's backups.
int runLedgerScanCommand(int argc, char** argv, const platform::Clock& clock);
