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

QList<ClaudeTranscriptIndex::Entry> ClaudeTranscriptIndex::list(const QString& projectsFolder,
                                                                const std::function<bool(const QString&)>& skip)
{
    std::lock_guard lock(m_mutex);
    if (projectsFolder != m_root) {
        m_folders.clear();
        m_root = projectsFolder;
    }
    QList<Entry> out;
    const DirStream root = openFolder(AT_FDCWD, QFile::encodeName(projectsFolder).constData());
    if (!root) {
        m_folders.clear();
        return out;
    }
    const int rootFd = ::dirfd(root.get());
    QList<QByteArray> subfolders;
    while (const dirent* entry = ::readdir(root.get())) {
        if (isDot(entry->d_name))
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(rootFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder)
            subfolders.append(QByteArray(entry->d_name));
    }
    subfolders = sortedByName(std::move(subfolders));

    QHash<QByteArray, Folder> kept;
    kept.reserve(subfolders.size());
    for (const QByteArray& name : std::as_const(subfolders)) {
        Folder folder = m_folders.take(name);
        listFolder(rootFd, name, projectsFolder + QLatin1Char('/') + QFile::decodeName(name), folder, skip, out);
        kept.insert(name, std::move(folder));
    }
    // Folders that are gone go with their files.
    m_folders = std::move(kept);
    return out;
}

void ClaudeTranscriptIndex::listFolder(int parentFd, const QByteArray& name, const QString& path, Folder& folder,
                                       const std::function<bool(const QString&)>& skip, QList<Entry>& out)
{
    const DirStream dir = openFolder(parentFd, name.constData());
    if (!dir) {
        folder = Folder();
        return;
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
    // The same names in the same order as last time keep their sorted order.
    if (same != rawOrder.size() || rawOrder.size() != folder.rawOrder.size())
        folder.sorted = sortedByName(rawOrder);
    folder.rawOrder = rawOrder;

    QHash<QByteArray, File> files;
    files.reserve(folder.sorted.size());
    for (const QByteArray& file : std::as_const(folder.sorted)) {
        struct stat st {};
        if (::fstatat(fd, file.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone since it was listed
        const Stamp stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
        File known = folder.files.take(file);
        if (known.stem.isEmpty()) {
            const QString decoded = QFile::decodeName(file);
            known.stem = decoded.left(decoded.size() - qsizetype(suffix.size()));
        }
        if (skip && skip(known.stem)) {
            files.insert(file, std::move(known));
            continue;
        }
        if (!known.read || known.stamp != stamp) {
            const QDateTime modified = QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1'000'000, Qt::UTC);
            known.parsed = m_parse(path + QLatin1Char('/') + QFile::decodeName(file), known.stem, modified);
            known.stamp = stamp;
            known.read = true;
            ++m_filesRead;
        }
        out.append(Entry{known.stem, known.parsed});
        files.insert(file, std::move(known));
    }
    folder.files = std::move(files);
}
