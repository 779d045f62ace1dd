#pragma once

// The catalog's records: one conversation as a history reader found it.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One conversation ("thread") of one agent tool, as read from the tool's history.
// providerID: "claude", "claude-<slug>", "codex", "cursor" or "gemini".
// threadID: the tool word, a colon and the tool's own conversation id ("codex:…").
struct ThreadRecord {
    QString providerID;
    QString projectPath; // as the tool recorded it, not yet normalised
    QString threadID;
    QString name;
    std::optional<QDateTime> startedAt;
    QDateTime lastActive;
    std::optional<QString> projectName; // the tool's own title for the project folder
    std::optional<QUrl> link;           // opens the conversation in its tool
    std::optional<QDateTime> focusedAt; // when the user last had it in front in the tool

    bool operator==(const ThreadRecord&) const = default;
};

using ThreadRecords = QList<ThreadRecord>;
