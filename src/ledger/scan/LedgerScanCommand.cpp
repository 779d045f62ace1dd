#include "ledger/scan/LedgerScanCommand.h"

#include "core/StoredFile.h"
#include "ledger/scan/LedgerErrors.h"
#include "ledger/scan/LedgerScanner.h"
#include "platform/Logging.h"
#include "platform/Paths.h"
#include "providers/profiles/ClaudeProfiles.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <exception>

namespace {

// The app stops a scan after 300 s and a pass saves only at its end, so the worker saves
// what it has well before that and lets the next scan go on from there.
constexpr qint64 timeBudgetMs = 240'000;

using Status = LedgerScanStatus;

Status statusOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LedgerScanError& e) {
        switch (e.failure()) {
        case LedgerScanFailure::inputTooLarge: return Status::inputTooLarge;
        case LedgerScanFailure::unreadableSource: return Status::unreadableSource;
        case LedgerScanFailure::invalidCounts: return Status::invalidCounts;
        }
    } catch (const StoredFile::Error& e) {
        if (e.failure() == StoredFile::Failure::newerVersion)
            return Status::newerVersion;
        if (e.failure() == StoredFile::Failure::busy)
            return Status::busy;
    } catch (...) {
    }
    return Status::failed;
}

} // namespace

int runLedgerScanCommand(int argc, char** argv, const platform::Clock& clock)
{
    // Nothing may reach stdout or stderr: the app counts any output on stderr as a failed scan.
    platform::installSilentLogging();
    try {
        int at = 0;
        while (at < argc && std::strcmp(argv[at], "--ledger-scan") != 0)
            ++at;
        QString ledgerPath;
        if (at + 1 < argc) {
            ledgerPath = QFile::decodeName(argv[at + 1]);
            if (!QDir::isAbsolutePath(ledgerPath))
                return int(Status::failed); // a relative path would depend on where the worker was started
        } else {
            ledgerPath = platform::dataPath(QStringLiteral("Ledger/ledger.json"));
        }
        const QString home = QDir::homePath();
        const auto sources = LedgerScanner::sources(ClaudeProfile::discover(home), home);
        LedgerScanner::runLocked(ledgerPath, sources, clock, {timeBudgetMs});
        return int(Status::done);
    } catch (...) {
        return int(statusOf(std::current_exception()));
    }
}
