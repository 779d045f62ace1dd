#pragma once

// The headless ledger worker: `tallyvane --ledger-scan [path]`.
// Runs before any Qt application object exists, prints nothing, and returns the exit status.
int runLedgerScanCommand(int argc, char** argv);
