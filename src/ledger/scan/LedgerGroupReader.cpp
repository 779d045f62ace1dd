#include "ledger/scan/LedgerGroupReader.h"

#include "ledger/scan/LedgerRecorder.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <time.h>

LedgerGroupReader::LedgerGroupReader(LedgerRecorder& recorder, const LedgerScanOptions& options, qint64 startedMs)
    : m_recorder(recorder), m_options(options), m_startedMs(startedMs)
{
}

qint64 LedgerGroupReader::monotonicMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

int LedgerGroupReader::threadCount(const LedgerScanOptions& options)
{
    const int wanted = options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency());
    return std::clamp(wanted, 1, maxThreads);
}

// Each file's lines are merged in listing order, so the seen ids, the days and the cursors come
// out as one reader would leave them, however many read.
bool LedgerGroupReader::mergeOne(const LedgerScanPlanner::Plan& plan, const LedgerFileScan& scan, LedgerData& ledger)
{
    if (plan.takesOver) {
        ledger.cursors.insert(plan.file, ledger.cursors.take(*plan.takesOver));
        m_recorder.changed = true;
    }
    const bool read = m_recorder.merge(scan, plan.file, plan.source->providerID, ledger);
    // Files with nothing new cost next to nothing, so only a read spends the budget;
    // every pass thus moves on by at least one file.
    return !m_recorder.failure
        && !(read && m_options.budgetMs && monotonicMs() - m_startedMs >= *m_options.budgetMs);
}

bool LedgerGroupReader::read(const std::vector<LedgerScanPlanner::Plan>& plans, LedgerData& ledger)
{
    const int threads = threadCount(m_options);
    std::vector<std::size_t> reads; // the plans to read, in order
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].read)
            reads.push_back(i);
    }
    if (threads > 1 && reads.size() >= 2)
        return readOnPool(plans, reads, threads, ledger);
    for (const LedgerScanPlanner::Plan& plan : plans) {
        const LedgerFileScan scan = plan.read ? m_reader.readFile(plan.file, plan.source->kind, plan.cursor)
                                              : LedgerFileScan{};
        if (!mergeOne(plan, scan, ledger))
            return false;
    }
    return true;
}

bool LedgerGroupReader::readOnPool(const std::vector<LedgerScanPlanner::Plan>& plans,
                                   const std::vector<std::size_t>& reads, int threads, LedgerData& ledger)
{
    // Readers take the files to read in order; at most `window` results wait to be merged,
    // which bounds the memory the pool holds. Waking a thread is dear, so a reader wakes
    // the merge only for the result it waits on, and the merge wakes the readers that wait
    // for room only every few results it takes. Merged results go back to the readers to be
    // freed where their memory was taken.
    struct Slot {
        std::optional<LedgerFileScan> scan;
        std::exception_ptr error;
    };
    constexpr std::size_t nobody = std::numeric_limits<std::size_t>::max();
    constexpr std::size_t wakeEvery = 4;
    std::vector<Slot> slots(reads.size());
    std::vector<LedgerFileScan> toFree; // merged results, freed by the readers
    std::mutex mutex;
    std::condition_variable resultReady; // the merge waits here
    std::condition_variable roomMade;    // readers wait here
    std::size_t next = 0;
    std::size_t merged = 0;
    std::size_t awaited = nobody; // the result the merge waits on
    int waitingReaders = 0;
    bool stop = false;
    const std::size_t window = std::size_t(threads) * 4;
    const auto work = [&] {
        LedgerTranscriptReader reader(LedgerTranscriptReader::readSize / 4); // several buffers live at once
        for (;;) {
            std::size_t index;
            std::vector<LedgerFileScan> done;
            {
                std::unique_lock lock(mutex);
                while (!stop && next < reads.size() && next >= merged + window) {
                    ++waitingReaders;
                    roomMade.wait(lock);
                    --waitingReaders;
                }
                done.swap(toFree);
                if (stop || next >= reads.size())
                    return;
                index = next++;
            }
            done.clear();
            Slot slot;
            try {
                const LedgerScanPlanner::Plan& plan = plans[reads[index]];
                slot.scan = reader.readFile(plan.file, plan.source->kind, plan.cursor);
            } catch (...) {
                slot.error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            slots[index] = std::move(slot);
            if (awaited == index)
                resultReady.notify_one();
        }
    };
    std::vector<std::thread> pool;
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        roomMade.notify_all();
        for (std::thread& thread : pool) {
            if (thread.joinable())
                thread.join();
        }
    };
    // The readers are stopped and joined however the merge ends, a throw included.
    const std::unique_ptr<void, std::function<void(void*)>> joiner(&pool, [&](void*) { finish(); });
    const int started = int(std::min<std::size_t>(std::size_t(threads), reads.size()));
    for (int i = 0; i < started; ++i)
        pool.emplace_back(work);
    if (ledger.seen.isEmpty()) {
        // A first scan grows the seen set from nothing to every reply id. Room for the ids
        // the Claude Code files to read may hold (about one per 4 KiB, at most 256 Ki ids)
        // is made while the readers start, rather than the set growing, and being copied
        // and filed again, a dozen times.
        quint64 bytes = 0;
        for (const std::size_t index : reads) {
            const LedgerScanPlanner::Plan& plan = plans[index];
            if (plan.source->kind == LedgerSourceKind::claude && quint64(plan.size) > plan.cursor.offset)
                bytes += quint64(plan.size) - plan.cursor.offset;
        }
        const qsizetype ids = qsizetype(std::min<quint64>(bytes / 4096, 256 * 1024));
        ledger.seen.reserve(ids, ids * 40);
    }

    bool goOn = true;
    std::size_t r = 0; // the next of reads to merge
    for (std::size_t i = 0; i < plans.size() && goOn; ++i) {
        if (!plans[i].read) {
            goOn = mergeOne(plans[i], LedgerFileScan{}, ledger);
            continue;
        }
        Slot slot;
        {
            std::unique_lock lock(mutex);
            awaited = r;
            resultReady.wait(lock, [&] { return slots[r].scan || slots[r].error; });
            awaited = nobody;
            slot = std::move(slots[r]);
        }
        if (slot.error)
            std::rethrow_exception(slot.error);
        goOn = mergeOne(plans[i], *slot.scan, ledger);
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            merged = ++r;
            toFree.push_back(std::move(*slot.scan));
            wake = waitingReaders > 0 && r % wakeEvery == 0;
        }
        if (wake)
            roomMade.notify_all();
    }
    finish();
    return goOn;
}
