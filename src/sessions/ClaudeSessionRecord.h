#pragma once

// One record from a Claude Code profile's "sessions" folder: the small JSON file
// a running agent keeps about itself (process id, working directory, status).

#include "usage/AgentSession.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct ClaudeSessionRecord {
    qint32 pid = 0;
    std::optional<QDateTime> startedAt;
    AgentSession session;          // as the record alone describes it
    std::optional<QString> sessionID; // the conversation; names the transcript
    QString cwd;
    bool hasStatus = false;        // "status" or "tempo" present: the record decides its state

    // None without a whole 32-bit "pid" number or a "cwd" string. A value of
    // another JSON type counts as absent. now stands in for a missing update time.
    static std::optional<ClaudeSessionRecord> parse(const QJsonObject& object, const QDateTime& now);

    // "Wed Mar  4 09:15:02 2026" (UTC) as ps prints a start time; none otherwise.
    static std::optional<QDateTime> processStartDate(const QString& text);

    // "Desktop", "VS Code", "Agent", or "Terminal" for anything else.
    static QString entrypointLabel(const std::optional<QString>& value);
};

// True for a text usable as one path component: not empty, no "/" or NUL, not "." or "..".
bool isSafePathComponent(const QString& text);
