// The note-link backfill: notes captured from an agent's desktop app before the app
// knew the conversation get the provider and, when the catalog can tell, the thread.

#include "workspace/store/NoteLinks.h"

#include "catalog/readers/CatalogPaths.h"
#include "workspace/store/WorkspaceStore.h"

namespace AgentApps {

bool isClaudeDesktop(const QString& appID)
{
    return appID == QLatin1String("com.anthropic.claudefordesktop") || appID == QLatin1String("Claude");
}

bool isCodexDesktop(const QString& appID)
{
    return appID == QLatin1String("com.openai.codex");
}

bool isCursor(const QString& appID)
{
    return appID == QLatin1String("com.todesktop.230313mzl4w4u92") || appID == QLatin1String("Cursor");
}

} // namespace AgentApps

std::optional<QString> WorkspaceStore::providerKeyForBundleID(const QString& bundleID, const QStringList& providerIDs)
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

void WorkspaceStore::linkCapturedNotes(const NoteLinkLookups& catalog, const QList<ProviderName>& providers)
{
    QStringList ids;
    for (const ProviderName& provider : providers)
        ids.append(provider.id);
    const NoteList notes = m_notes;
    for (const Note& note : notes) {
        if (note.providerID || note.providerName || note.projectPath || note.threadID || note.threadName)
            continue;
        if (note.isMarker() || !note.captureMetadata || !note.captureMetadata->sourceBundleIdentifier)
            continue;
        const std::optional<QString> key = providerKeyForBundleID(*note.captureMetadata->sourceBundleIdentifier, ids);
        if (!key)
            continue;
        QString name = *key;
        for (const ProviderName& provider : providers) {
            if (provider.id == *key) {
                name = provider.name;
                break;
            }
        }
        NoteScope scope;
        scope.providerID = key;
        scope.providerName = name;
        const ThreadRecords records = catalog.threads ? catalog.threads(*key, note.createdAt) : ThreadRecords();
        if (records.size() == 1) {
            const ThreadRecord& record = records.first();
            const QString path = CatalogPaths::normalizedPath(record.projectPath);
            scope.projectPath = path;
            scope.projectName = record.projectName;
            scope.threadID = record.threadID;
            std::optional<QString> shown;
            if (catalog.threadName)
                shown = catalog.threadName(*key, path, record.threadID);
            scope.threadName = shown.value_or(record.name);
        }
        assignScope({note.id}, scope);
    }
}
