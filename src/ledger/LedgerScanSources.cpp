#include "ledger/LedgerScanner.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

// The listing of the transcripts and the reading of every source's files into the ledger.

namespace {

// Appends the regular "*.jsonl" files below a folder, depth first, names in byte order. With
// sizes, also each file's size as it was listed (-1 when it could not be read or is no longer
// a regular file), read relative to its open folder, which spares a path walk per file.
void listFolder(const QByteArray& folder, QStringList& into, std::vector<qint64>* sizes = nullptr)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    struct Entry {
        QByteArray name;
        bool isFolder;
        qint64 size;
        bool operator<(const Entry& other) const { return name < other.name; }
    };
    std::vector<Entry> entries;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // hidden files and folders, "." and ".."
        unsigned char type = entry->d_type;
        struct stat st;
        bool statted = false;
        if (type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            statted = true;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        const std::size_t length = std::strlen(entry->d_name);
        if (type == DT_DIR) {
            entries.push_back({QByteArray(entry->d_name, qsizetype(length)), true, -1});
        } else if (type == DT_REG && length > 6 && std::strcmp(entry->d_name + length - 6, ".jsonl") == 0) {
            qint64 size = -1;
            if (sizes) {
                if (statted || ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    size = S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
            }
            entries.push_back({QByteArray(entry->d_name, qsizetype(length)), false, size});
        }
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    for (const Entry& entry : entries) {
        const QByteArray path = folder + '/' + entry.name;
        if (entry.isFolder) {
            listFolder(path, into, sizes);
        } else {
            into.append(QFile::decodeName(path));
            if (sizes)
                sizes->push_back(entry.size);
        }
    }
}

// Whether anything is at the path, a symbolic link included.
bool itemExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

qint64 LedgerScanner::monotonicMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

LedgerScanner::Listing LedgerScanner::list(const QStringList& roots)
{
    Listing listing;
    for (const QString& root : roots)
        listFolder(QFile::encodeName(root), listing.files, &listing.sizes);
    return listing;
}

QList<LedgerScanner::Listing> LedgerScanner::listSources(const QList<Source>& sources)
{
    QList<Listing> listings;
    for (const Source& source : sources)
        listings.append(list(source.roots));
    return listings;
}

bool LedgerScanner::hasNewData(const QMap<QString, LedgerData::Cursor>& cursors, const QList<Source>& sources,
                               const QList<Listing>& listings)
{
    for (qsizetype s = 0; s < sources.size(); ++s) {
        const Listing& listing = listings[s];
        for (qsizetype i = 0; i < listing.files.size(); ++i) {
            const auto cursor = cursors.constFind(listing.files[i]);
            if (cursor == cursors.cend() && sources[s].kind == Kind::codex)
                return true;
            // What scanFile passes over (gone since the listing, no longer a regular file) is no news.
            const qint64 size = listing.sizes[std::size_t(i)];
            if (size < 0)
                continue;
            const quint64 offset = cursor == cursors.cend() ? 0 : cursor->offset;
            if (quint64(size) != offset)
                return true;
        }
    }
    return false;
}

int LedgerScanner::threadCount(const Options& options)
{
    const int wanted = options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency());
    return std::clamp(wanted, 1, maxThreads);
}

void LedgerScanner::scanSources(const QList<Source>& sources, const QList<Listing>& listings, LedgerData& ledger,
                                const Options& options, qint64 startedMs)
{
    const int threads = threadCount(options);
    for (qsizetype s = 0; s < sources.size(); ++s) {
        const Source& source = sources[s];
        const Listing& listing = listings[s];
        // Codex moves finished rollouts from "sessions" to "archived_sessions": a file met for
        // the first time takes over the cursor of a vanished file of the same name. Who takes
        // over what is settled first, in listing order, so every file can be read from its
        // cursor at once; the takeover itself happens when the file's lines are merged.
        struct Plan {
            QString file;
            std::optional<QString> takesOver;
            LedgerData::Cursor cursor;
            bool read = true; // false when the listed size says there is nothing to read
        };
        std::vector<Plan> plans;
        QHash<QString, QStringList> vanishedByName;
        if (source.kind == Kind::codex) {
            for (auto it = ledger.cursors.cbegin(); it != ledger.cursors.cend(); ++it) {
                for (const QString& root : source.roots) {
                    if (it.key().startsWith(root + QLatin1Char('/'))) {
                        vanishedByName[QFileInfo(it.key()).fileName()].append(it.key());
                        break;
                    }
                }
            }
        }
        QSet<QString> taken;
        std::vector<std::size_t> reads; // the plans to read, in order
        for (qsizetype i = 0; i < listing.files.size(); ++i) {
            const QString& file = listing.files[i];
            Plan plan{file, std::nullopt, {}};
            if (source.kind == Kind::codex && !ledger.cursors.contains(file)) {
                for (const QString& old : vanishedByName.value(QFileInfo(file).fileName())) {
                    if (old != file && ledger.cursors.contains(old) && !taken.contains(old) && !itemExists(old)) {
                        plan.takesOver = old;
                        taken.insert(old);
                        break;
                    }
                }
            }
            plan.cursor = ledger.cursors.value(plan.takesOver.value_or(file));
            // A file that was not regular, or whose size is its cursor's offset, would not
            // even be opened: it is not handed to a reader at all.
            const qint64 size = listing.sizes[std::size_t(i)];
            plan.read = size >= 0 && quint64(size) != plan.cursor.offset;
            if (plan.read)
                reads.push_back(plans.size());
            plans.push_back(std::move(plan));
        }

        // Each file's lines are merged in listing order, so the seen ids, the days and the
        // cursors come out as one reader would leave them, however many read.
        const auto mergeOne = [&](const Plan& plan, FileScan& scan) {
            if (plan.takesOver) {
                ledger.cursors.insert(plan.file, ledger.cursors.take(*plan.takesOver));
                changed = true;
            }
            const bool read = merge(scan, plan.file, source.providerID, ledger);
            // Files with nothing new cost next to nothing, so only a read spends the budget;
            // every pass thus moves on by at least one file.
            return !failure && !(read && options.budgetMs && monotonicMs() - startedMs >= *options.budgetMs);
        };

        if (threads <= 1 || reads.size() < 2) {
            for (const Plan& plan : plans) {
                FileScan scan = plan.read ? readFile(plan.file, source.kind, plan.cursor) : FileScan{};
                if (!mergeOne(plan, scan))
                    return;
            }
            continue;
        }

        // Readers take the files to read in order; at most `window` results wait to be merged,
        // which bounds the memory the pool holds. Waking a thread is dear, so a reader wakes
        // the merge only for the result it waits on, and the merge wakes one reader for each
        // result it takes, and only when a reader waits for room.
        struct Slot {
            std::optional<FileScan> scan;
            std::exception_ptr error;
        };
        constexpr std::size_t nobody = std::numeric_limits<std::size_t>::max();
        std::vector<Slot> slots(reads.size());
        std::mutex mutex;
        std::condition_variable resultReady; // the merge waits here
        std::condition_variable roomMade;    // readers wait here
        std::size_t next = 0;
        std::size_t merged = 0;
        std::size_t awaited = nobody; // the result the merge waits on
        int waitingReaders = 0;
        bool stop = false;
        const std::size_t window = std::size_t(threads) * 4;
        const Kind kind = source.kind;
        const auto work = [&] {
            LedgerScanner reader;
            reader.m_readSize = readSize / 4; // several buffers live at once
            for (;;) {
                std::size_t index;
                {
                    std::unique_lock lock(mutex);
                    while (!stop && next < reads.size() && next >= merged + window) {
                        ++waitingReaders;
                        roomMade.wait(lock);
                        --waitingReaders;
                    }
                    if (stop || next >= reads.size())
                        return;
                    index = next++;
                }
                Slot slot;
                try {
                    const Plan& plan = plans[reads[index]];
                    slot.scan = reader.readFile(plan.file, kind, plan.cursor);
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

        bool goOn = true;
        std::size_t r = 0; // the next of reads to merge
        for (std::size_t i = 0; i < plans.size() && goOn; ++i) {
            if (!plans[i].read) {
                FileScan nothing;
                goOn = mergeOne(plans[i], nothing);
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
            goOn = mergeOne(plans[i], *slot.scan);
            bool wake = false;
            {
                std::lock_guard lock(mutex);
                merged = ++r;
                wake = waitingReaders > 0;
            }
            if (wake)
                roomMade.notify_one();
        }
        finish();
        if (!goOn)
            return;
    }
}
