#include "ledger/LedgerScanCommand.h"

#include "app/core/StoredFile.h"
#include "ledger/LedgerScanner.h"
#include "platform/Logging.h"
#include "platform/Paths.h"
#include "providers/claude/ClaudeProfiles.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <exception>

namespace {

// The app stops a scan after 300 s and a pass saves only at its end, so the worker saves
// what it has well before that and lets the next scan go on from there.
constexpr qint64 timeBudgetMs = 240'000;

enum Status {
    done = 0,
    failedOther = 1,
    inputTooLarge = 65,
    invalidCounts = 66,
    unreadableSource = 74,
    busy = 75,
    newerVersion = 78,
};

int statusOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LedgerScanError& e) {
        switch (e.failure()) {
        case LedgerScanFailure::inputTooLarge: return inputTooLarge;
        case LedgerScanFailure::unreadableSource: return unreadableSource;
        case LedgerScanFailure::invalidCounts: return invalidCounts;
        }
    } catch (const StoredFile::Error& e) {
        if (e.failure() == StoredFile::Failure::newerVersion)
            return newerVersion;
        if (e.failure() == StoredFile::Failure::busy)
            return busy;
    } catch (...) {
    }
    return failedOther;
}

} // namespace

int runLedgerScanCommand(int argc, char** argv)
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
                return failedOther; // a relative path would depend on where the worker was started
        } else {
            ledgerPath = platform::dataPath(QStringLiteral("Ledger/ledger.json"));
        }
        const QString home = QDir::homePath();
        const auto sources = LedgerScanner::sources(ClaudeProfile::discover(home), home);
        LedgerScanner::runLocked(ledgerPath, sources, {timeBudgetMs});
        return done;
    } catch (...) {
        return statusOf(std::current_exception());
    }
}
