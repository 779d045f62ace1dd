#pragma once

// Runs the headless ledger scan: the given executable with "--ledger-scan"
// and the ledger path as an argument list (no shell), its output capped and
// its run time limited. Standard output is discarded.

#include "ledger/LedgerStore.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

QCoro::Task<std::optional<LedgerStore::Failure>> runLedgerWorker(QString executable, QString ledgerPath,
                                                                 qint64 outputLimit,
                                                                 std::chrono::milliseconds timeLimit);
