#pragma once

// The transcripts below one Claude Code "projects" folder as last read: every project
// folder's "*.jsonl" files with their size, modification time and parse. A listing reads
// again only the files whose size or modification time changed (a new, grown, truncated
// or touched file), drops the files that are gone (removed or renamed), and gives the
// rest from the last read.
//
// The kernel reports which project folders changed since the last listing (a file
// written, made, removed, renamed or touched in it, the folder itself replaced): only
// those are listed and their files' sizes and dates checked again, so a listing that
// finds nothing changed costs one walk of the projects folder and no look at any
// transcript. A folder the kernel cannot watch is checked file by file every time.
// Any thread; one listing at a time (a second waits for the first).

#include "catalog/ClaudeProjectHistory.h"
#include "platform/FolderWatch.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>

class ClaudeTranscriptIndex {
public:
    // Reads one transcript: its full path, its name without ".jsonl", its modification time.
    using Parse = std::function<std::optional<ClaudeProjectHistory::Transcript>(
        const QString& path, const QString& stem, const QDateTime& modified)>;
    // Whether to leave out a transcript (by its stem) without reading it.
    using Skip = std::function<bool(const QString& stem)>;

    struct Entry {
        QString stem;
        std::optional<ClaudeProjectHistory::Transcript> parsed;
    };

    explicit ClaudeTranscriptIndex(Parse parse = &ClaudeProjectHistory::transcript) : m_parse(std::move(parse)) {}

    // Every transcript in listing order (project folders by name, links to folders
    // included, then their files by name, as QDir sorts names). skip(stem) leaves a file
    // out without reading it. A folder that cannot be listed gives nothing.
    QList<Entry> list(const QString& projectsFolder, const Skip& skip);

    // The records `make` builds from the listing, built again only when the listing or
    // the key (whatever else `make` depends on) changed since the last call; otherwise
    // the ones built last time.
    ThreadRecords records(const QString& projectsFolder, const Skip& skip, const QString& key,
                          const std::function<ThreadRecords(const QList<Entry>&)>& make);

    // The index the application keeps for a folder.
    static ClaudeTranscriptIndex& of(const QString& projectsFolder);

    // Files read (parsed), and files whose size and date were checked, by the listings so
    // far; measures for tests and benches.
    qint64 filesRead() const { return m_filesRead; }
    qint64 filesChecked() const { return m_filesChecked; }

private:
    struct Stamp {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct File {
        QByteArray name;
        Stamp stamp;
        QString stem;
        bool read = false;
        bool skipped = false;
        std::optional<ClaudeProjectHistory::Transcript> parsed;
    };
    struct Folder {
        QList<QByteArray> rawOrder;  // the names as the directory gave them
        QList<QByteArray> sorted;    // the same by name
        QList<File> files;           // by name; those gone since they were listed left out
        ino_t inode = 0;             // of the entry in the projects folder
        std::optional<int> watch;
        bool changed = true;         // reported changed (or never listed) since its last listing
    };
    QList<Entry> listLocked(const QString& projectsFolder, const Skip& skip);
    // Lists the folder again; true when what it gives changed.
    bool listFolder(int parentFd, const QByteArray& name, const QString& path, Folder& folder, const Skip& skip);
    void takeReports();
    void watchFolder(const QByteArray& name, const QString& path, Folder& folder);
    void dropWatch(const QByteArray& name, Folder& folder);
    void clearFolders();

    Parse m_parse;
    std::mutex m_mutex;
    QString m_root;
    QList<QByteArray> m_rawSubfolders;
    QList<QByteArray> m_subfolders;
    QHash<QByteArray, Folder> m_folders;
    platform::FolderWatch m_watch;
    QHash<int, QList<QByteArray>> m_watched;  // watch id -> the folders it stands for
    QList<Entry> m_listed;
    quint64 m_generation = 0;  // counts the listings that gave something new
    std::optional<quint64> m_recordsGeneration;
    QString m_recordsKey;
    ThreadRecords m_records;
    qint64 m_filesRead = 0;
    qint64 m_filesChecked = 0;
};
