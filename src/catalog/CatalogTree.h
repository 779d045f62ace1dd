#pragma once

// The catalog as it is shown: per provider, its projects (working folders) with their
// threads, the live sessions attached to the threads they run.

#include "catalogreaders/CatalogRecords.h"
#include "usage/AgentSession.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One thread as the tree shows it; identity is threadID.
struct ThreadEntry {
    QString threadID;
    QString name;
    QDateTime lastActive; // includes the live session's since
    std::optional<AgentSession> session;
    std::optional<QUrl> link;           // only from a history record
    std::optional<QDateTime> focusedAt; // only from a history record

    bool isLive() const { return session.has_value(); }
    bool operator==(const ThreadEntry&) const = default;
};

// One project of one provider; identity is path (normalised).
struct ProjectEntry {
    QString path;
    QList<ThreadEntry> threads; // display order: live threads first
    std::optional<QDateTime> lastActive;
    std::optional<QString> title; // the tool's own title for the folder

    // The title, else the folder's last path component, else the path itself.
    QString displayTitle() const;
    bool hasLiveThread() const;
    bool operator==(const ProjectEntry&) const = default;
};

// Provider id to its projects in display order. A provider is present only with at least
// one thread, and every project has at least one thread.
using CatalogTree = QHash<QString, QList<ProjectEntry>>;
// The live sessions by provider id, as the session monitors publish them.
using LiveSessions = QHash<QString, QList<AgentSession>>;

// A live session with the provider it belongs to.
struct ProviderSession {
    QString providerID;
    AgentSession session;
    bool operator==(const ProviderSession&) const = default;
};

// The tree of the given live sessions and history.
CatalogTree buildTree(const LiveSessions& sessions, const ThreadRecords& history);
// One project from its threads, in display order.
ProjectEntry attachSessions(const QString& path, const QList<ThreadEntry>& threads, const std::optional<QString>& title);
// Live threads first (session display order), then the rest, newest first.
QList<ThreadEntry> mergeSessions(const QList<ThreadEntry>& threads);
