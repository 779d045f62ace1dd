#pragma once

// Claude Code's conversations of one profile, read from its transcripts
// ("<config>/projects/<folder>/<session>.jsonl") and joined with the desktop app's
// records. Only a transcript's first and last 16 KiB are read (plus, when the head names
// no working folder, a scan of at most 4 MiB); parses are kept in one index per projects
// folder for the process and read again only when a file's size or date changes. Any
// thread; never fails.

#include "catalogreaders/CatalogRecords.h"
#include "catalog/ClaudeDesktopSessions.h"

#include <QDateTime>
#include <QString>

#include <optional>

class ClaudeTranscriptIndex;

namespace ClaudeProjectHistory {

struct Transcript {
    QString cwd;        // as written in the transcript
    bool fromDesktop = false;
    QString name;       // already shortened
    std::optional<QDateTime> startedAt;
    QDateTime modified;
    bool operator==(const Transcript&) const = default;
};

constexpr qint64 headBytes = 16'384;
constexpr qint64 tailBytes = 16'384;
constexpr qint64 scanChunk = 65'536;
constexpr qint64 scanLimit = 4'194'304;

// The transcripts below a profile's "projects" folder, minus those the desktop records
// stand for, followed by the desktop records' own thread records.
ThreadRecords threads(const QString& projectsFolder, const QString& providerID,
                      const QList<ClaudeDesktopSessions::Record>& desktopRecords);
// The same through a given index (the process's own for the folder above).
ThreadRecords threads(ClaudeTranscriptIndex& index, const QString& projectsFolder, const QString& providerID,
                      const QList<ClaudeDesktopSessions::Record>& desktopRecords);

// One transcript's parse; none when it has no head or no working folder.
std::optional<Transcript> transcript(const QString& path, const QString& stem, const QDateTime& modified);

std::optional<QString> head(const QString& path);
std::optional<QString> tail(const QString& path);
std::optional<QString> scanForCwd(const QString& path);

// Group 1 of the first match, with "\/" and "\"" unescaped.
std::optional<QString> firstCapture(const QRegularExpression& pattern, const QString& text);
// The last custom title among the text's lines.
std::optional<QString> customTitle(const QString& text);
// What the person first said among the text's lines, as a title: the first prompt,
// without Claude Code's own markup (caveats, reminders, interrupts, what its own
// commands printed); a slash command before it as typed ("/name args"), unless Claude
// Code ran that command itself.
std::optional<QString> firstUserMessage(const QString& text);

} // namespace ClaudeProjectHistory
