#pragma once

// The transcripts below one Claude Code "projects" folder as last read: every project
// folder's "*.jsonl" files with their size, modification time and parse. A listing reads
// again only the files whose size or modification time changed (a new, grown, truncated
// or touched file), drops the files that are gone (removed or renamed), and gives the
// rest from the last read, so that a refresh costs a walk of the folders and one stat per
// file. Any thread; one listing at a time (a second waits for the first).

#include "catalog/ClaudeProjectHistory.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

class ClaudeTranscriptIndex {
public:
    // Reads one transcript: its full path, its name without ".jsonl", its modification time.
    using Parse = std::function<std::optional<ClaudeProjectHistory::Transcript>(
        const QString& path, const QString& stem, const QDateTime& modified)>;

    struct Entry {
        QString stem;
        std::optional<ClaudeProjectHistory::Transcript> parsed;
    };

    explicit ClaudeTranscriptIndex(Parse parse = &ClaudeProjectHistory::transcript) : m_parse(std::move(parse)) {}

    // Every transcript in listing order (project folders by name, links to folders
    // included, then their files by name, as QDir sorts names). skip(stem) leaves a file
    // out without reading it. A folder that cannot be listed gives nothing.
    QList<Entry> list(const QString& projectsFolder, const std::function<bool(const QString& stem)>& skip);

    // The index the application keeps for a folder.
    static ClaudeTranscriptIndex& of(const QString& projectsFolder);

    // Files read (parsed) by the listings so far; a measure for tests and benches.
    qint64 filesRead() const { return m_filesRead; }

private:
    struct Stamp {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct File {
        Stamp stamp;
        QString stem;
        bool read = false;
        std::optional<ClaudeProjectHistory::Transcript> parsed;
    };
    struct Folder {
        QList<QByteArray> rawOrder;  // the names as the directory gave them
        QList<QByteArray> sorted;    // the same by name
        QHash<QByteArray, File> files;
    };
    void listFolder(int parentFd, const QByteArray& name, const QString& path, Folder& folder,
                    const std::function<bool(const QString&)>& skip, QList<Entry>& out);

    Parse m_parse;
    std::mutex m_mutex;
    QString m_root;
    QHash<QByteArray, Folder> m_folders;
    qint64 m_filesRead = 0;
};
