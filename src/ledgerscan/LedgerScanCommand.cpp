#include "ledgerscan/LedgerScanCommand.h"

#include "core/StoredFile.h"
#include "ledgerscan/LedgerErrors.h"
#include "ledgerscan/LedgerScanner.h"
#include "platform/Logging.h"
#include "platform/Paths.h"
#include "claudeprofiles/ClaudeProfiles.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <exception>

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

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

// A pass builds many small things (a name per transcript, a map node per cursor and per day)
// and a few large buffers one after another (the ledger's members parsed, the text written).
// Each first-touched 4 KiB page is a fault, and on a virtual machine a costly one: the heap
// grows in large steps backed by 2 MiB pages where the kernel has them, and freed memory stays
// in it for the next buffer instead of going back to the system to be cleared anew.
void keepHeapInLargePages()
{
    constexpr std::size_t largePage = std::size_t(2) << 20;
    constexpr std::size_t span = std::size_t(16) << 20;
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_TOP_PAD, 16 << 20);
    // A block larger than the part to be marked: malloc writes its next header past the block's
    // end, outside that part, so no 4 KiB page is touched in it before the hint (a 2 MiB range
    // with one such page gets 4 KiB pages for good).
    char* probe = static_cast<char*>(std::malloc(span));
    if (!probe)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    const auto from = (at + largePage - 1) & ~(largePage - 1);
    const auto to = (at + span) & ~(largePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(probe);
    // The space up to the first large page is taken once and never touched, so that what the
    // pass builds starts in large pages (kept for the life of the process).
    if (from - at > 64) {
        [[maybe_unused]] void* const below = std::malloc(from - at - 32);
    }
}

} // namespace

int runLedgerScanCommand(int argc, char** argv, const platform::Clock& clock)
{
    // Nothing may reach stdout or stderr: the app counts any output on stderr as a failed scan.
    platform::installSilentLogging();
    keepHeapInLargePages();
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
