#include "notes/NoteLinkBackfill.h"

#include "catalogreaders/CatalogPaths.h"
#include "notes/WorkspaceStore.h"

NoteLinkBackfill::NoteLinkBackfill(WorkspaceStore& store, NoteLinkLookups catalog, QList<ProviderName> providers)
    : m_store(store), m_catalog(std::move(catalog)), m_providers(std::move(providers))
{
    for (const ProviderName& provider : std::as_const(m_providers))
        m_providerIDs.append(provider.id);
}

std::optional<QString> NoteLinkBackfill::providerKey(const QString& bundleID, const QStringList& providerIDs)
{
    if (AgentApps::isClaudeDesktop(bundleID)) {
        for (const QString& id : providerIDs) {
            if (id == QLatin1String("claude") || id.startsWith(QLatin1String("claude-")))
                return id;
        }
        return std::nullopt;
    }
    const QString only = AgentApps::isCodexDesktop(bundleID) ? QStringLiteral("codex")
        : AgentApps::isCursor(bundleID)                      ? QStringLiteral("cursor")
                                                             : QString();
    if (!only.isEmpty() && providerIDs.contains(only))
        return only;
    return std::nullopt;
}

void NoteLinkBackfill::run()
{
    // A copy: every link commits, and the store's list changes under the loop.
    const NoteList notes = m_store.notes();
    for (const Note& note : notes) {
        if (const std::optional<NoteScope> scope = scopeFor(note))
            m_store.assignScope({note.id}, *scope);
    }
}

QString NoteLinkBackfill::providerName(const QString& id) const
{
    for (const ProviderName& provider : m_providers) {
        if (provider.id == id)
            return provider.name;
    }
    return id;
}

std::optional<NoteScope> NoteLinkBackfill::scopeFor(const Note& note) const
{
    if (note.providerID || note.providerName || note.projectPath || note.threadID || note.threadName)
        return std::nullopt;
    if (note.isMarker() || !note.captureMetadata || !note.captureMetadata->sourceBundleIdentifier)
        return std::nullopt;
    const std::optional<QString> key = providerKey(*note.captureMetadata->sourceBundleIdentifier, m_providerIDs);
    if (!key)
        return std::nullopt;
    NoteScope scope;
    scope.providerID = key;
    scope.providerName = providerName(*key);
    const ThreadRecords records = m_catalog.threads ? m_catalog.threads(*key, note.createdAt) : ThreadRecords();
    if (records.size() == 1) {
        const ThreadRecord& record = records.first();
        const QString path = CatalogPaths::normalizedPath(record.projectPath);
        scope.projectPath = path;
        scope.projectName = record.projectName;
        scope.threadID = record.threadID;
        std::optional<QString> shown;
        if (m_catalog.threadName)
            shown = m_catalog.threadName(*key, path, record.threadID);
        scope.threadName = shown.value_or(record.name);
    }
    return scope;
}
