#include "ledger/LedgerStoreWorker.h"

#include "core/BoundedProcess.h"

QCoro::Task<std::optional<LedgerStore::Failure>> runLedgerWorker(QString executable, QString ledgerPath,
                                                                 qint64 outputLimit,
                                                                 std::chrono::milliseconds timeLimit)
{
    using Failure = LedgerStore::Failure;
    if (executable.isEmpty())
        co_return Failure{Failure::Kind::CouldNotStart, 0};

    // Built before the co_await: GCC 12 rejects a braced list inside a co_await expression.
    QStringList arguments;
    arguments << QStringLiteral("--ledger-scan") << ledgerPath;
    const BoundedProcess::Result result =
        co_await BoundedProcess::run(executable, arguments, std::nullopt, outputLimit, timeLimit);
    if (result.ok())
        co_return std::nullopt;
    switch (*result.failure) {
    case BoundedProcess::Failure::failed:
        co_return Failure::exit(result.status);
    case BoundedProcess::Failure::timeout:
        co_return Failure{Failure::Kind::Timeout, 0};
    case BoundedProcess::Failure::outputLimit:
        co_return Failure{Failure::Kind::OutputLimit, 0};
    case BoundedProcess::Failure::launchFailed:
        break;
    }
    co_return Failure{Failure::Kind::CouldNotStart, 0};
}
