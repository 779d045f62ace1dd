#include "ledger/LedgerScanner.h"

#include "app/core/BoundedFile.h"
#include "app/core/StoredFile.h"
#include "providers/claude/ClaudeProfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

qint64 monotonicMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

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

// Where the replaced versions of the ledger go, and which files there are its backups.
StoredFile::Backups ledgerBackups(const QString& ledgerPath)
{
    StoredFile::Backups backups;
    backups.folder = QFileInfo(ledgerPath).path() + QStringLiteral("/Backups");
    backups.prefix = QStringLiteral("ledger");
    backups.isBackup = [](const QString& name) {
        return name.startsWith(QLatin1String("ledger-")) && QFileInfo(name).suffix() == QLatin1String("json");
    };
    backups.age = StoredFile::Backups::Age::created;
    backups.keep = LedgerScanner::backupsKept;
    return backups;
}

// Whether anything is at the path, a symbolic link included.
bool itemExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void touch(const QString& path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

} // namespace

QList<LedgerScanner::Source> LedgerScanner::sources(const QList<ClaudeProfile>& profiles, const QString& home)
{
    QList<Source> result;
    for (const ClaudeProfile& profile : profiles)
        result.append({profile.id(), Kind::claude, {profile.configDirectory() + QStringLiteral("/projects")}});
    result.append({QStringLiteral("codex"), Kind::codex,
                   {home + QStringLiteral("/.codex/sessions"), home + QStringLiteral("/.codex/archived_sessions")}});
    return result;
}

bool LedgerScanner::hasNewData(const QMap<QString, LedgerData::Cursor>& cursors, const QList<Source>& sources)
{
    for (const Source& source : sources) {
        QStringList files;
        std::vector<qint64> sizes;
        for (const QString& root : source.roots)
            listFolder(QFile::encodeName(root), files, &sizes);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const auto cursor = cursors.constFind(files[i]);
            if (cursor == cursors.cend() && source.kind == Kind::codex)
                return true;
            // What scanFile passes over (gone since the listing, no longer a regular file) is no news.
            if (sizes[std::size_t(i)] < 0)
                continue;
            const quint64 offset = cursor == cursors.cend() ? 0 : cursor->offset;
            if (quint64(sizes[std::size_t(i)]) != offset)
                return true;
        }
    }
    return false;
}

QStringList LedgerScanner::transcriptFiles(const QStringList& roots)
{
    QStringList files;
    for (const QString& root : roots)
        listFolder(QFile::encodeName(root), files);
    return files;
}

void LedgerScanner::runLocked(const QString& ledgerPath, const QList<Source>& sources, const Options& options)
{
    StoredFile::ensureFolderOf(ledgerPath);
    const StoredFile::Lock lock = StoredFile::lock(ledgerPath);
    update(ledgerPath, sources, options);
}

void LedgerScanner::update(const QString& ledgerPath, const QList<Source>& sources, const Options& options)
{
    const qint64 startedMs = monotonicMs();
    // A worker killed while writing leaves its temporary file behind; under the lock none is live.
    StoredFile::removeTemporaries(ledgerPath);
    const std::optional<QByteArray> read = StoredFile::read(ledgerPath, LedgerData::sizeCap);
    if (read && options.quickLook) {
        // Most passes find nothing new. The listing and the cursors tell, before the seen set
        // (most of a load's time) is built; the rest of the ledger is still checked.
        const LedgerData head = LedgerData::loadWithoutSeen(*read);
        if (head.version == LedgerData::currentVersion && !hasNewData(head.cursors, sources)) {
            touch(ledgerPath);
            return;
        }
    }
    LedgerData ledger;
    bool migrated = false;
    if (read) {
        LedgerData loaded = LedgerData::load(*read);
        migrated = loaded.version == 1;
        ledger = migrated ? rebuild(loaded.version, loaded.days, ledgerPath, sources) : std::move(loaded);
    }
    bool changed = !read || migrated;
    if (!migrated) {
        LedgerScanner scanner;
        scanner.scanSources(sources, ledger, options, startedMs);
        if (scanner.failure)
            throw LedgerScanError(*scanner.failure);
        changed = changed || scanner.changed;
    }

    StoredFile::verifyUnchanged(ledgerPath, read);

    // A pass that found nothing new keeps the file and its backups as they are (so twenty
    // quiet passes cannot rotate the good copies out); only the file's date marks the pass.
    if (!changed) {
        touch(ledgerPath);
        return;
    }
    ledger.validate();
    const QByteArray bytes = ledger.encode();
    if (bytes.size() > LedgerData::sizeCap)
        throw StoredFile::Error(StoredFile::Failure::tooLarge);
    if (read && bytes == *read) {
        touch(ledgerPath);
        return;
    }
    StoredFile::ensureFolderOf(ledgerPath);
    StoredFile::replace(ledgerPath, bytes, ledgerBackups(ledgerPath));
}

LedgerData LedgerScanner::rebuild(qint64 version, const QMap<QString, QMap<QString, LedgerDay>>& days,
                                  const QString& ledgerPath, const QList<Source>& sources)
{
    const QString copy = QFileInfo(ledgerPath).path() + QStringLiteral("/ledger.v") + QString::number(version) + QStringLiteral(".json");
    if (!itemExists(copy))
        BoundedFile::copy(ledgerPath, copy, LedgerData::sizeCap);

    // The whole history is read again; no time budget, since a cut-off rescan merged with
    // the old days would count the unread part twice later.
    LedgerData fresh;
    LedgerScanner scanner;
    scanner.scanSources(sources, fresh, {}, monotonicMs());
    if (scanner.failure)
        throw LedgerScanError(*scanner.failure);
    for (auto provider = days.cbegin(); provider != days.cend(); ++provider) {
        QMap<QString, LedgerDay>& target = fresh.days[provider.key()];
        for (auto day = provider->cbegin(); day != provider->cend(); ++day) {
            if (!target.contains(day.key()))
                target.insert(day.key(), day.value());
        }
        if (target.isEmpty())
            fresh.days.remove(provider.key());
    }
    return fresh;
}

int LedgerScanner::threadCount(const Options& options)
{
    const int wanted = options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency());
    return std::clamp(wanted, 1, maxThreads);
}

void LedgerScanner::scanSources(const QList<Source>& sources, LedgerData& ledger, const Options& options, qint64 startedMs)
{
    const int threads = threadCount(options);
    for (const Source& source : sources) {
        // Codex moves finished rollouts from "sessions" to "archived_sessions": a file met for
        // the first time takes over the cursor of a vanished file of the same name. Who takes
        // over what is settled first, in listing order, so every file can be read from its
        // cursor at once; the takeover itself happens when the file's lines are merged.
        struct Plan {
            QString file;
            std::optional<QString> takesOver;
            LedgerData::Cursor cursor;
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
        for (const QString& file : transcriptFiles(source.roots)) {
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

        if (threads <= 1 || plans.size() < 2) {
            for (const Plan& plan : plans) {
                FileScan scan = readFile(plan.file, source.kind, plan.cursor);
                if (!mergeOne(plan, scan))
                    return;
            }
            continue;
        }

        // Readers take the files in order; at most `window` results wait to be merged, which
        // bounds the memory the pool holds.
        struct Slot {
            std::optional<FileScan> scan;
            std::exception_ptr error;
        };
        std::vector<Slot> slots(plans.size());
        std::mutex mutex;
        std::condition_variable ready;
        std::size_t next = 0;
        std::size_t merged = 0;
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
                    ready.wait(lock, [&] { return stop || next >= plans.size() || next < merged + window; });
                    if (stop || next >= plans.size())
                        return;
                    index = next++;
                }
                Slot slot;
                try {
                    slot.scan = reader.readFile(plans[index].file, kind, plans[index].cursor);
                } catch (...) {
                    slot.error = std::current_exception();
                }
                std::lock_guard lock(mutex);
                slots[index] = std::move(slot);
                ready.notify_all();
            }
        };
        std::vector<std::thread> pool;
        const auto finish = [&] {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            ready.notify_all();
            for (std::thread& thread : pool) {
                if (thread.joinable())
                    thread.join();
            }
        };
        // The readers are stopped and joined however the merge ends, a throw included.
        const std::unique_ptr<void, std::function<void(void*)>> joiner(&pool, [&](void*) { finish(); });
        const int started = int(std::min<std::size_t>(std::size_t(threads), plans.size()));
        for (int i = 0; i < started; ++i)
            pool.emplace_back(work);

        bool goOn = true;
        for (std::size_t i = 0; i < plans.size() && goOn; ++i) {
            Slot slot;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return slots[i].scan || slots[i].error; });
                slot = std::move(slots[i]);
            }
            if (slot.error)
                std::rethrow_exception(slot.error);
            goOn = mergeOne(plans[i], *slot.scan);
            {
                std::lock_guard lock(mutex);
                merged = i + 1;
            }
            ready.notify_all();
        }
        finish();
        if (!goOn)
            return;
    }
}
