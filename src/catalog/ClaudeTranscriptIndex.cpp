#include "catalog/ClaudeTranscriptIndex.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view suffix = ".jsonl";

// Closes the directory stream (and its descriptor) when it goes.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

DirStream openFolder(int parentFd, const char* name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return DirStream(dir);
}

bool isDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The names in QDir's name order: the decoded names compared as UTF-16, case counted.
QList<QByteArray> sortedByName(QList<QByteArray> names)
{
    std::vector<std::pair<QString, QByteArray>> keyed;
    keyed.reserve(size_t(names.size()));
    for (QByteArray& name : names)
        keyed.emplace_back(QFile::decodeName(name), std::move(name));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QByteArray> result;
    result.reserve(qsizetype(keyed.size()));
    for (auto& [key, name] : keyed)
        result.append(std::move(name));
    return result;
}

} // namespace

ClaudeTranscriptIndex& ClaudeTranscriptIndex::of(const QString& projectsFolder)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<ClaudeTranscriptIndex>> indexes;
    std::lock_guard lock(mutex);
    std::unique_ptr<ClaudeTranscriptIndex>& index = indexes[projectsFolder];
    if (!index)
        index = std::make_unique<ClaudeTranscriptIndex>();
    return *index;
}

QList<ClaudeTranscriptIndex::Entry> ClaudeTranscriptIndex::list(const QString& projectsFolder, const Skip& skip)
{
    std::lock_guard lock(m_mutex);
    return listLocked(projectsFolder, skip);
}

ThreadRecords ClaudeTranscriptIndex::records(const QString& projectsFolder, const Skip& skip, const QString& key,
                                             const std::function<ThreadRecords(const QList<Entry>&)>& make)
{
    std::lock_guard lock(m_mutex);
    const QList<Entry> entries = listLocked(projectsFolder, skip);
    if (m_recordsGeneration != m_generation || key != m_recordsKey) {
        m_records = make(entries);
        m_recordsGeneration = m_generation;
        m_recordsKey = key;
    }
    return m_records;
}

void ClaudeTranscriptIndex::takeReports()
{
    const platform::FolderWatch::Changes changes = m_watch.takeChanged();
    if (changes.overflowed)
        for (Folder& folder : m_folders)
            folder.changed = true;
    for (const int id : changes.changed)
        for (const QByteArray& name : m_watched.value(id))
            if (auto it = m_folders.find(name); it != m_folders.end())
                it->changed = true;
    // A watch the kernel ended (the folder went): the folder is watched again when listed.
    for (const int id : changes.ended)
        for (const QByteArray& name : m_watched.take(id))
            if (auto it = m_folders.find(name); it != m_folders.end())
                it->watch.reset();
}

void ClaudeTranscriptIndex::watchFolder(const QByteArray& name, const QString& path, Folder& folder)
{
    folder.watch = m_watch.watch(path);
    if (!folder.watch)
        return;
    QList<QByteArray>& names = m_watched[*folder.watch];
    if (!names.contains(name))
        names.append(name);
}

void ClaudeTranscriptIndex::dropWatch(const QByteArray& name, Folder& folder)
{
    if (!folder.watch)
        return;
    // A folder reached under two names (a link beside it) has one watch for both.
    const auto it = m_watched.find(*folder.watch);
    if (it != m_watched.end()) {
        it->removeAll(name);
        if (it->isEmpty()) {
            m_watch.unwatch(*folder.watch);
            m_watched.erase(it);
        }
    }
    folder.watch.reset();
}

void ClaudeTranscriptIndex::clearFolders()
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it)
        dropWatch(it.key(), *it);
    m_folders.clear();
    m_watched.clear();
    m_rawSubfolders.clear();
    m_subfolders.clear();
}

QList<ClaudeTranscriptIndex::Entry> ClaudeTranscriptIndex::listLocked(const QString& projectsFolder, const Skip& skip)
{
    if (projectsFolder != m_root) {
        clearFolders();
        m_root = projectsFolder;
    }
    takeReports();
    const DirStream root = openFolder(AT_FDCWD, QFile::encodeName(projectsFolder).constData());
    if (!root) {
        clearFolders();
        if (!m_listed.isEmpty()) {
            m_listed.clear();
            ++m_generation;
        }
        return m_listed;
    }
    const int rootFd = ::dirfd(root.get());
    QList<QByteArray> raw;
    raw.reserve(m_rawSubfolders.size());
    QHash<QByteArray, ino_t> inodes;
    inodes.reserve(m_rawSubfolders.size());
    while (const dirent* entry = ::readdir(root.get())) {
        if (isDot(entry->d_name))
            continue;
        ino_t inode = entry->d_ino;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(rootFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            inode = st.st_ino;  // a link stands for the folder it leads to
        }
        if (!folder)
            continue;
        const qsizetype at = raw.size();
        // The same names in the same order share the stored bytes.
        raw.append(at < m_rawSubfolders.size() && m_rawSubfolders[at] == entry->d_name ? m_rawSubfolders[at]
                                                                                       : QByteArray(entry->d_name));
        inodes.insert(raw.last(), inode);
    }
    bool changed = false;
    if (raw != m_rawSubfolders) {
        QList<QByteArray> sorted = sortedByName(raw);
        changed = sorted != m_subfolders;
        m_subfolders = std::move(sorted);
        m_rawSubfolders = std::move(raw);
    }

    QHash<QByteArray, Folder> kept;
    kept.reserve(m_subfolders.size());
    for (const QByteArray& name : std::as_const(m_subfolders)) {
        Folder folder = m_folders.take(name);
        const ino_t inode = inodes.value(name);
        bool current = folder.watch && !folder.changed && folder.inode == inode;
        if (current) {
            // Nothing in it changed: only what is left out may have.
            for (File& file : folder.files) {
                const bool skipped = skip && skip(file.stem);
                if (skipped != file.skipped) {
                    file.skipped = skipped;
                    changed = true;
                }
                if (!skipped && !file.read)
                    current = false;
            }
        }
        if (!current) {
            const QString path = projectsFolder + QLatin1Char('/') + QFile::decodeName(name);
            if (folder.inode != inode)
                dropWatch(name, folder);  // another folder under the same name
            folder.inode = inode;
            // Watched before it is listed: a change while it is listed shows next time.
            if (!folder.watch)
                watchFolder(name, path, folder);
            folder.changed = false;
            changed = listFolder(rootFd, name, path, folder, skip) || changed;
        }
        kept.insert(name, std::move(folder));
    }
    // Folders that are gone go with their files.
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
        dropWatch(it.key(), *it);
        changed = changed || !it->files.isEmpty();
    }
    m_folders = std::move(kept);
    if (!changed)
        return m_listed;

    QList<Entry> out;
    out.reserve(m_listed.size());
    for (const QByteArray& name : std::as_const(m_subfolders))
        for (const File& file : std::as_const(m_folders[name].files))
            if (!file.skipped && file.read)
                out.append(Entry{file.stem, file.parsed});
    m_listed = out;
    ++m_generation;
    return out;
}

bool ClaudeTranscriptIndex::listFolder(int parentFd, const QByteArray& name, const QString& path, Folder& folder,
                                       const Skip& skip)
{
    const DirStream dir = openFolder(parentFd, name.constData());
    if (!dir) {
        const bool had = !folder.files.isEmpty();
        folder.files.clear();
        folder.rawOrder.clear();
        folder.sorted.clear();
        return had;
    }
    const int fd = ::dirfd(dir.get());
    QList<QByteArray> rawOrder;
    rawOrder.reserve(folder.rawOrder.size());
    qsizetype same = 0;  // how many leading names match the last listing
    while (const dirent* entry = ::readdir(dir.get())) {
        const size_t length = std::strlen(entry->d_name);
        if (length < suffix.size() || std::memcmp(entry->d_name + length - suffix.size(), suffix.data(), suffix.size()))
            continue;
        const qsizetype at = rawOrder.size();
        if (same == at && at < folder.rawOrder.size() && folder.rawOrder[at] == entry->d_name) {
            rawOrder.append(folder.rawOrder[at]);  // shares the stored bytes
            ++same;
        } else {
            rawOrder.append(QByteArray(entry->d_name, qsizetype(length)));
        }
    }
    // The same names in the same order as last time keep their order by name.
    if (same != rawOrder.size() || rawOrder.size() != folder.rawOrder.size())
        folder.sorted = sortedByName(rawOrder);
    folder.rawOrder = rawOrder;

    QHash<QByteArray, qsizetype> before;
    before.reserve(folder.files.size());
    for (qsizetype i = 0; i < folder.files.size(); ++i)
        before.insert(folder.files[i].name, i);
    QList<File> files;
    files.reserve(folder.sorted.size());
    bool changed = false;
    for (const QByteArray& file : std::as_const(folder.sorted)) {
        struct stat st {};
        if (::fstatat(fd, file.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone since it was listed
        ++m_filesChecked;
        const Stamp stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
        File known;
        if (const auto at = before.constFind(file); at != before.constEnd()) {
            known = std::move(folder.files[*at]);
        } else {
            known.name = file;
            const QString decoded = QFile::decodeName(file);
            known.stem = decoded.left(decoded.size() - qsizetype(suffix.size()));
        }
        const bool skipped = skip && skip(known.stem);
        changed = changed || skipped != known.skipped;
        known.skipped = skipped;
        if (!skipped && (!known.read || known.stamp != stamp)) {
            const QDateTime modified = QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1'000'000, Qt::UTC);
            known.parsed = m_parse(path + QLatin1Char('/') + QFile::decodeName(file), known.stem, modified);
            known.stamp = stamp;
            known.read = true;
            ++m_filesRead;
            changed = true;
        }
        files.append(std::move(known));
    }
    // Files that came or went.
    if (files.size() != folder.files.size())
        changed = true;
    else
        for (qsizetype i = 0; i < files.size() && !changed; ++i)
            changed = !before.contains(files[i].name);
    folder.files = std::move(files);
    return changed;
}
