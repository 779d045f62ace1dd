#include "ledgerscan/LedgerGroupReader.h"

#include "ledgerscan/LedgerRecorder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sched.h>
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
    int wanted = options.threads;
    if (wanted <= 0) {
        // The cores this process may run on (fewer than the machine's under taskset or a
        // container's limit): a thread more than there are cores only takes turns.
        cpu_set_t set;
        CPU_ZERO(&set);
        wanted = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
    }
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
    // Every thread, this one included, takes the next file to read from a shared counter, and
    // this thread merges the results in listing order: whatever is ready first, and when the
    // next result is not ready it reads a file itself rather than wait. So the pool is one
    // thread per core, none of them only waiting, and the merge never waits for a core. A
    // reader waits only when it runs far ahead of the merge (which bounds the memory the
    // results hold); a thread is woken only when another waits on what it did.
    struct Slot {
        std::optional<LedgerFileScan> scan;
        std::exception_ptr error;
        std::atomic<int> ready{0};
        bool readHere = false; // read by the merging thread, which frees it once merged
    };
    const std::size_t count = reads.size();
    const std::unique_ptr<Slot[]> slots(new Slot[count]);
    std::atomic<std::size_t> next{0};  // the next of reads to take
    std::atomic<std::uint32_t> merged{0}; // results merged: their readers may free them
    std::atomic<bool> stop{false};
    // How far ahead of the merge reading may go: a few files per thread, or as many files as
    // hold windowBytes of transcript to read (their results are a small part of that).
    std::vector<quint64> bytesBefore(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const LedgerScanPlanner::Plan& plan = plans[reads[i]];
        const quint64 size = plan.size > 0 ? quint64(plan.size) : 0;
        bytesBefore[i + 1] = bytesBefore[i] + (size > plan.cursor.offset ? size - plan.cursor.offset : 0);
    }
    const std::size_t filesAhead = std::size_t(threads) * 4;
    const auto mayRead = [&](std::size_t index, std::size_t mergedCount) {
        return index < mergedCount + filesAhead || bytesBefore[index] - bytesBefore[mergedCount] <= windowBytes;
    };
    const qint64 bufferSize = LedgerTranscriptReader::poolReadSize;

    const auto readInto = [&](LedgerTranscriptReader& reader, std::size_t index) {
        Slot& slot = slots[index];
        try {
            const LedgerScanPlanner::Plan& plan = plans[reads[index]];
            slot.scan.emplace(reader.readFile(plan.file, plan.source->kind, plan.cursor));
        } catch (...) {
            slot.error = std::current_exception();
        }
        slot.ready.store(1, std::memory_order_release);
        slot.ready.notify_one(); // no system call unless the merge waits
    };
    // A first scan grows the seen set from nothing to every reply id. Room for the ids the
    // Claude Code files to read may hold (about one per 4 KiB, at most 256 Ki ids) is made
    // before the merge begins, rather than the set growing, and being copied and filed again,
    // a dozen times; the first reader makes it while this thread reads.
    qsizetype ids = 0;
    if (ledger.seen.isEmpty()) {
        quint64 bytes = 0;
        for (const std::size_t index : reads) {
            const LedgerScanPlanner::Plan& plan = plans[index];
            if (plan.source->kind == LedgerSourceKind::claude && quint64(plan.size) > plan.cursor.offset)
                bytes += quint64(plan.size) - plan.cursor.offset;
        }
        ids = qsizetype(std::min<quint64>(bytes / 4096, 256 * 1024));
    }
    std::atomic<int> prepared{ids > 0 ? 0 : 1};
    std::exception_ptr prepareError;

    const auto work = [&](bool first) {
        if (first && !prepared.load(std::memory_order_acquire)) {
            try {
                ledger.seen.reserve(ids, ids * 40);
            } catch (...) {
                prepareError = std::current_exception();
            }
            prepared.store(1, std::memory_order_release);
            prepared.notify_one();
        }
        LedgerTranscriptReader reader(bufferSize);
        std::vector<std::size_t> made; // results this thread made, freed here once merged
        while (!stop.load(std::memory_order_relaxed)) {
            const std::uint32_t done = merged.load(std::memory_order_acquire);
            std::erase_if(made, [&](std::size_t index) {
                if (index >= done)
                    return false;
                slots[index].scan.reset();
                return true;
            });
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                return;
            for (std::uint32_t m = merged.load(std::memory_order_acquire);
                 m < count && !mayRead(index, m) && !stop.load(std::memory_order_relaxed); m = merged.load(std::memory_order_acquire))
                merged.wait(m);
            if (stop.load(std::memory_order_relaxed))
                return;
            readInto(reader, index);
            made.push_back(index);
        }
    };
    std::vector<std::thread> pool;
    const auto finish = [&] {
        // A reader waiting for room waits for the count to move: it moves past every index.
        stop.store(true);
        merged.store(std::numeric_limits<std::uint32_t>::max(), std::memory_order_release);
        merged.notify_all();
        for (std::thread& thread : pool) {
            if (thread.joinable())
                thread.join();
        }
    };
    // The readers are stopped and joined however the merge ends, a throw included.
    const std::unique_ptr<void, std::function<void(void*)>> joiner(&pool, [&](void*) { finish(); });
    const int started = int(std::min<std::size_t>(std::size_t(threads), count)) - 1; // and this thread
    for (int i = 0; i < started; ++i)
        pool.emplace_back(work, i == 0);

    LedgerTranscriptReader reader(bufferSize); // for the files this thread reads
    // Until the flag is set, read a file here when one is left within the window (r files
    // merged); otherwise wait for it.
    const auto readUntil = [&](const std::atomic<int>& flag, std::size_t r) {
        while (!flag.load(std::memory_order_acquire)) {
            std::size_t index = next.load(std::memory_order_relaxed);
            if (index < count && mayRead(index, r))
                index = next.fetch_add(1, std::memory_order_relaxed);
            else
                index = count;
            if (index < count) {
                slots[index].readHere = true;
                readInto(reader, index);
            } else {
                flag.wait(0, std::memory_order_acquire);
            }
        }
    };
    readUntil(prepared, 0);
    if (prepareError)
        std::rethrow_exception(prepareError);

    bool goOn = true;
    std::size_t r = 0; // the next of reads to merge
    for (std::size_t i = 0; i < plans.size() && goOn; ++i) {
        if (!plans[i].read) {
            goOn = mergeOne(plans[i], LedgerFileScan{}, ledger);
            continue;
        }
        Slot& slot = slots[r];
        readUntil(slot.ready, r); // nothing to merge yet: read meanwhile
        if (slot.error)
            std::rethrow_exception(slot.error);
        goOn = mergeOne(plans[i], *slot.scan, ledger);
        if (slot.readHere)
            slot.scan.reset();
        ++r;
        merged.store(std::uint32_t(r), std::memory_order_release);
        merged.notify_all(); // no system call unless a reader waits for room
    }
    finish();
    return goOn;
}
