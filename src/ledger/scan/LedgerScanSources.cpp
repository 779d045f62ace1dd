#include "ledger/scan/LedgerScanner.h"

#include <QCryptographicHash>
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

// The regular "*.jsonl" files below a folder, depth first, names in byte order, with each file's
// size as it was listed (-1 when it could not be read or is no longer a regular file), read
// relative to its open folder, which spares a path walk per file. Folders are read on a few
// threads (a look at thousands of files is mostly waiting on the file system), each into its
// own node of a tree that is then walked in order, so the listing is the same however many
// threads read it.
class FolderWalk {
public:
    explicit FolderWalk(const QStringList& roots)
    {
        for (const QString& root : roots) {
            m_roots.push_back(std::make_unique<Node>());
            m_roots.back()->path = QFile::encodeName(root);
            m_queue.push_back(m_roots.back().get());
        }
    }

    // Reads every folder; listings() and addDigest() then tell what was found.
    void run()
    {
        // The roots are read on this thread first: where they hold no folders (no transcripts
        // yet), no thread is started at all.
        std::vector<Node*> roots;
        roots.swap(m_queue);
        for (Node* root : roots) {
            read(*root);
            for (const auto& folder : root->folders)
                m_queue.push_back(folder.get());
        }
        const int threads = m_queue.size() < 2
            ? 1
            : std::min<int>(walkThreads, std::max(1, int(std::thread::hardware_concurrency())));
        std::vector<std::thread> helpers;
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back([this] { work(); });
        work();
        for (std::thread& helper : helpers)
            helper.join();
    }

    // One listing per root, in the order given.
    std::vector<LedgerScanner::Listing> listings() const
    {
        std::vector<LedgerScanner::Listing> listings(m_roots.size());
        std::string path;
        for (std::size_t i = 0; i < m_roots.size(); ++i)
            flatten(*m_roots[i], listings[i], path);
        return listings;
    }

    // Every folder's own digest, depth first: together with the roots, they name every file and
    // its size (a folder's digest says which of its entries are folders, in order).
    void addDigest(QCryptographicHash& hash) const
    {
        for (const auto& root : m_roots)
            addDigest(*root, hash);
    }

private:
    static constexpr int walkThreads = 4;

    struct Node {
        QByteArray path;
        std::string names; // the entries' names, back to back
        struct Item {
            std::uint32_t at = 0; // the name's place in names
            std::uint32_t length = 0;
            qint64 size = -1;
            Node* folder = nullptr; // a folder's node, else a file
        };
        std::vector<Item> items; // in byte order of the names
        std::vector<std::unique_ptr<Node>> folders;
        QByteArray digest; // of the items, names and sizes

        std::string_view name(const Item& item) const { return std::string_view(names).substr(item.at, item.length); }
    };

    static void addDigest(const Node& node, QCryptographicHash& hash)
    {
        hash.addData(node.digest);
        for (const Node::Item& item : node.items) {
            if (item.folder)
                addDigest(*item.folder, hash);
        }
    }

    void work()
    {
        for (;;) {
            Node* node = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_queue.empty() || m_busy == 0; });
                if (m_queue.empty())
                    return; // nothing queued and nobody reading who could queue more
                node = m_queue.back();
                m_queue.pop_back();
                ++m_busy;
            }
            read(*node);
            {
                std::lock_guard lock(m_mutex);
                for (const auto& folder : node->folders)
                    m_queue.push_back(folder.get());
                --m_busy;
            }
            m_changed.notify_all();
        }
    }

    static void read(Node& node)
    {
        DIR* dir = ::opendir(node.path.constData());
        if (!dir)
            return;
        const auto add = [&](const char* name, std::size_t length, qint64 size, Node* folder) {
            node.items.push_back({std::uint32_t(node.names.size()), std::uint32_t(length), size, folder});
            node.names.append(name, length);
        };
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
                node.folders.push_back(std::make_unique<Node>());
                add(entry->d_name, length, -1, node.folders.back().get());
            } else if (type == DT_REG && length > 6 && std::strcmp(entry->d_name + length - 6, ".jsonl") == 0) {
                qint64 size = -1;
                if (statted || ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    size = S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
                add(entry->d_name, length, size, nullptr);
            }
        }
        ::closedir(dir);
        std::sort(node.items.begin(), node.items.end(),
                  [&](const Node::Item& a, const Node::Item& b) { return node.name(a) < node.name(b); });
        QCryptographicHash digest(QCryptographicHash::Blake2b_256);
        for (const Node::Item& item : node.items) {
            const std::string_view name = node.name(item);
            const qint64 facts[] = {item.folder ? -2 : item.size, qint64(name.size())};
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(facts), sizeof facts));
            digest.addData(QByteArrayView(name.data(), qsizetype(name.size())));
            if (item.folder)
                item.folder->path = node.path + '/' + QByteArrayView(name.data(), qsizetype(name.size()));
        }
        node.digest = digest.result();
    }

    static void flatten(const Node& node, LedgerScanner::Listing& into, std::string& path)
    {
        for (const Node::Item& item : node.items) {
            if (item.folder) {
                flatten(*item.folder, into, path);
            } else {
                path.assign(node.path.constData(), std::size_t(node.path.size())).append(1, '/').append(node.name(item));
                into.files.append(QFile::decodeName(path.c_str()));
                into.sizes.push_back(item.size);
            }
        }
    }

    std::vector<std::unique_ptr<Node>> m_roots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Node*> m_queue;
    int m_busy = 0;
};

} // namespace

qint64 LedgerScanner::monotonicMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

struct LedgerScanner::Walk::Tree {
    QList<Source> sources;
    std::unique_ptr<FolderWalk> folders; // every source's roots, in order
};

LedgerScanner::Walk LedgerScanner::walk(const QList<Source>& sources)
{
    QStringList roots;
    for (const Source& source : sources)
        roots.append(source.roots);
    auto tree = std::make_shared<Walk::Tree>();
    tree->sources = sources;
    tree->folders = std::make_unique<FolderWalk>(roots);
    tree->folders->run();
    Walk walk;
    walk.m_tree = std::move(tree);
    return walk;
}

QList<LedgerScanner::Listing> LedgerScanner::Walk::listings() const
{
    std::vector<Listing> parts = m_tree->folders->listings();
    QList<Listing> listings;
    std::size_t part = 0;
    for (const Source& source : m_tree->sources) {
        Listing listing;
        for (qsizetype r = 0; r < source.roots.size(); ++r, ++part) {
            listing.files.append(parts[part].files);
            listing.sizes.insert(listing.sizes.end(), parts[part].sizes.begin(), parts[part].sizes.end());
        }
        listings.append(std::move(listing));
    }
    return listings;
}

QByteArray LedgerScanner::Walk::digest() const
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    const auto addNumber = [&](qint64 n) { hash.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n)); };
    const auto addText = [&](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        addNumber(bytes.size());
        hash.addData(bytes);
    };
    addNumber(m_tree->sources.size());
    for (const Source& source : m_tree->sources) {
        addText(source.providerID);
        addNumber(qint64(source.kind));
        addNumber(source.roots.size());
        for (const QString& root : source.roots)
            addText(root);
    }
    m_tree->folders->addDigest(hash);
    return hash.result().toHex();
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

std::vector<std::vector<qsizetype>> LedgerScanner::sourceGroups(const QList<Source>& sources)
{
    // The sources are read by one pool, one after the other in the merge, so no pool drains
    // and fills again between them. Only sources that could list the same file (a root at or
    // below another's) go one at a time: each must then be planned after the one before it
    // was merged.
    std::vector<std::vector<qsizetype>> groups;
    bool overlapping = false;
    for (qsizetype a = 0; a < sources.size() && !overlapping; ++a) {
        for (qsizetype b = 0; b < sources.size() && !overlapping; ++b) {
            for (const QString& ra : sources[a].roots) {
                for (const QString& rb : sources[b].roots) {
                    if (a != b && (ra == rb || rb.startsWith(ra + QLatin1Char('/'))))
                        overlapping = true;
                }
            }
        }
    }
    for (qsizetype s = 0; s < sources.size(); ++s) {
        if (overlapping || groups.empty())
            groups.emplace_back();
        groups.back().push_back(s);
    }
    return groups;
}

// The cursors of transcripts that this pass did not list, by file name: a listed file without
// a cursor of its own may be one of them, found at another path. Made when first needed.
struct LedgerScanner::Elsewhere {
    QHash<QString, QStringList> byName;
};

std::vector<LedgerScanner::Plan> LedgerScanner::planGroup(const std::vector<qsizetype>& group,
                                                          const QList<Source>& sources,
                                                          const QList<Listing>& listings, const LedgerData& ledger,
                                                          std::optional<Elsewhere>& elsewhere)
{
    // A transcript found at a path the ledger has no cursor for may be one it already read,
    // found elsewhere: Codex moves finished rollouts from "sessions" to "archived_sessions", and
    // a moved home or a changed mount point puts every transcript at a new path. Such a file
    // takes over the cursor of a file this pass did not list (so it is counted once): for Codex
    // one of the same name (a rollout's name holds its id), for Claude Code one whose path ends
    // the same from the root on (the project folder and the session's id). Who takes over what is
    // settled first, in listing order, so every file can be read from its cursor at once; the
    // takeover itself happens when the file's lines are merged.
    const auto findElsewhere = [&](const Source& source, const QString& file) -> std::optional<QString> {
        if (ledger.cursors.isEmpty())
            return std::nullopt;
        if (!elsewhere) {
            QSet<QString> listed;
            for (const Listing& listing : listings) {
                for (const QString& path : listing.files)
                    listed.insert(path);
            }
            elsewhere.emplace();
            for (auto it = ledger.cursors.cbegin(); it != ledger.cursors.cend(); ++it) {
                if (!listed.contains(it.key()))
                    elsewhere->byName[QFileInfo(it.key()).fileName()].append(it.key());
            }
        }
        const auto candidates = elsewhere->byName.constFind(QFileInfo(file).fileName());
        if (candidates == elsewhere->byName.cend())
            return std::nullopt;
        QString tail;
        if (source.kind == Kind::claude) {
            for (const QString& root : source.roots) {
                if (file.startsWith(root + QLatin1Char('/'))) {
                    tail = file.mid(root.size());
                    break;
                }
            }
            if (tail.isEmpty())
                return std::nullopt;
        }
        for (const QString& old : *candidates) {
            if (old != file && ledger.cursors.contains(old) && (tail.isEmpty() || old.endsWith(tail)))
                return old;
        }
        return std::nullopt;
    };

    std::vector<Plan> plans;
    for (const qsizetype s : group) {
        const Source& source = sources[s];
        const Listing& listing = listings[s];
        for (qsizetype i = 0; i < listing.files.size(); ++i) {
            const QString& file = listing.files[i];
            Plan plan{file, &source, std::nullopt, {}};
            if (!ledger.cursors.contains(file)) {
                plan.takesOver = findElsewhere(source, file);
                if (plan.takesOver) {
                    // Taken once: the next file of that name looks no further than the rest.
                    QStringList& names = elsewhere->byName[QFileInfo(*plan.takesOver).fileName()];
                    names.removeOne(*plan.takesOver);
                }
            }
            plan.cursor = ledger.cursors.value(plan.takesOver.value_or(file));
            // A file that was not regular, or whose size is its cursor's offset, would not
            // even be opened: it is not handed to a reader at all.
            const qint64 size = listing.sizes[std::size_t(i)];
            plan.size = size;
            plan.read = size >= 0 && quint64(size) != plan.cursor.offset;
            plans.push_back(std::move(plan));
        }
    }
    return plans;
}

void LedgerScanner::scanSources(const QList<Source>& sources, const QList<Listing>& listings, LedgerData& ledger,
                                const Options& options, qint64 startedMs)
{
    std::optional<Elsewhere> elsewhere;
    for (const std::vector<qsizetype>& group : sourceGroups(sources)) {
        if (!readGroup(planGroup(group, sources, listings, ledger, elsewhere), ledger, options, startedMs))
            return;
    }
}

bool LedgerScanner::readGroup(const std::vector<Plan>& plans, LedgerData& ledger, const Options& options,
                              qint64 startedMs)
{
    const int threads = threadCount(options);
    std::vector<std::size_t> reads; // the plans to read, in order
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].read)
            reads.push_back(i);
    }

    // Each file's lines are merged in listing order, so the seen ids, the days and the
    // cursors come out as one reader would leave them, however many read.
    const auto mergeOne = [&](const Plan& plan, FileScan& scan) {
        if (plan.takesOver) {
            ledger.cursors.insert(plan.file, ledger.cursors.take(*plan.takesOver));
            changed = true;
        }
        const bool read = merge(scan, plan.file, plan.source->providerID, ledger);
        // Files with nothing new cost next to nothing, so only a read spends the budget;
        // every pass thus moves on by at least one file.
        return !failure && !(read && options.budgetMs && monotonicMs() - startedMs >= *options.budgetMs);
    };

    if (threads <= 1 || reads.size() < 2) {
        for (const Plan& plan : plans) {
            FileScan scan = plan.read ? readFile(plan.file, plan.source->kind, plan.cursor) : FileScan{};
            if (!mergeOne(plan, scan))
                return false;
        }
        return true;
    }

    // Readers take the files to read in order; at most `window` results wait to be merged,
    // which bounds the memory the pool holds. Waking a thread is dear, so a reader wakes
    // the merge only for the result it waits on, and the merge wakes the readers that wait
    // for room only every few results it takes. Merged results go back to the readers to be
    // freed where their memory was taken.
    struct Slot {
        std::optional<FileScan> scan;
        std::exception_ptr error;
    };
    constexpr std::size_t nobody = std::numeric_limits<std::size_t>::max();
    constexpr std::size_t wakeEvery = 4;
    std::vector<Slot> slots(reads.size());
    std::vector<FileScan> toFree; // merged results, freed by the readers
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
        LedgerScanner reader;
        reader.m_readSize = readSize / 4; // several buffers live at once
        for (;;) {
            std::size_t index;
            std::vector<FileScan> done;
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
                const Plan& plan = plans[reads[index]];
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
            const Plan& plan = plans[index];
            if (plan.source->kind == Kind::claude && quint64(plan.size) > plan.cursor.offset)
                bytes += quint64(plan.size) - plan.cursor.offset;
        }
        const qsizetype ids = qsizetype(std::min<quint64>(bytes / 4096, 256 * 1024));
        ledger.seen.reserve(ids, ids * 40);
    }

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
            toFree.push_back(std::move(*slot.scan));
            wake = waitingReaders > 0 && r % wakeEvery == 0;
        }
        if (wake)
            roomMade.notify_all();
    }
    finish();
    return goOn;
}
