#include "ledger/LedgerScanner.h"

#include "app/core/BoundedFile.h"
#include "app/core/StoredFile.h"
#include "providers/claude/ClaudeProfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>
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

// Appends the regular "*.jsonl" files below a folder, depth first, names in byte order.
void listFolder(const QByteArray& folder, QStringList& into)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    std::vector<std::pair<QByteArray, bool>> entries; // name, is folder
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // hidden files and folders, "." and ".."
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        const std::size_t length = std::strlen(entry->d_name);
        if (type == DT_DIR)
            entries.emplace_back(QByteArray(entry->d_name, qsizetype(length)), true);
        else if (type == DT_REG && length > 6 && std::strcmp(entry->d_name + length - 6, ".jsonl") == 0)
            entries.emplace_back(QByteArray(entry->d_name, qsizetype(length)), false);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isFolder] : entries) {
        const QByteArray path = folder + '/' + name;
        if (isFolder)
            listFolder(path, into);
        else
            into.append(QFile::decodeName(path));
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
        for (const QString& file : transcriptFiles(source.roots)) {
            const auto cursor = cursors.constFind(file);
            if (cursor == cursors.cend() && source.kind == Kind::codex)
                return true;
            // What scanFile passes over (gone since the listing, no longer a regular file) is no news.
            struct stat st;
            if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const quint64 offset = cursor == cursors.cend() ? 0 : cursor->offset;
            if (quint64(st.st_size) != offset)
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

void LedgerScanner::scanSources(const QList<Source>& sources, LedgerData& ledger, const Options& options, qint64 startedMs)
{
    for (const Source& source : sources) {
        const QStringList files = transcriptFiles(source.roots);
        // Codex moves finished rollouts from "sessions" to "archived_sessions": a file met for
        // the first time takes over the cursor of a vanished file of the same name.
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
        for (const QString& file : files) {
            if (source.kind == Kind::codex && !ledger.cursors.contains(file)) {
                for (const QString& old : vanishedByName.value(QFileInfo(file).fileName())) {
                    if (old != file && ledger.cursors.contains(old) && !itemExists(old)) {
                        ledger.cursors.insert(file, ledger.cursors.take(old));
                        changed = true;
                        break;
                    }
                }
            }
            const bool read = scanFile(file, source.providerID, source.kind, ledger);
            if (failure)
                return;
            // Files with nothing new cost next to nothing, so only a read spends the budget;
            // every pass thus moves on by at least one file.
            if (read && options.budgetMs && monotonicMs() - startedMs >= *options.budgetMs)
                return;
        }
    }
}
