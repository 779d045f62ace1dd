#pragma once

// The note-link backfill: notes captured from an agent's desktop app that carry no scope
// at all get the app's provider and, when exactly one of its threads spans the note's
// creation, that thread and its project. One commit per linked note, through the store.
// Run it after the catalog's first completed read: before that its history is empty and
// every note would be linked to the provider alone, for good. GUI thread only.

#include "notes/NoteLinks.h"
#include "notes/NoteRecords.h"
#include "catalog/NoteScope.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class WorkspaceStore;

class NoteLinkBackfill {
public:
    struct ProviderName {
        QString id;
        QString name;
    };

    // providers: (provider id, display name) in the usage store's order.
    NoteLinkBackfill(WorkspaceStore& store, NoteLinkLookups catalog, QList<ProviderName> providers);

    // Links every note that qualifies, one after another.
    void run();

    // The provider of a source app among the given ids: the first Claude profile for the
    // Claude desktop app, "codex" for the Codex app, "cursor" for Cursor; none otherwise.
    static std::optional<QString> providerKey(const QString& bundleID, const QStringList& providerIDs);

private:
    // The scope the note gets, or none when it is not a note to link.
    std::optional<NoteScope> scopeFor(const Note& note) const;
    QString providerName(const QString& id) const;

    WorkspaceStore& m_store;
    NoteLinkLookups m_catalog;
    QList<ProviderName> m_providers;
    QStringList m_providerIDs;
};
