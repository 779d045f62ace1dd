#include "app/DropRouting.h"

#include "app/Excerpt.h"
#include "catalog/LatestSessionScope.h"
#include "catalog/ProjectCatalog.h"
#include "notch/NotchMoment.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "shelfstore/DropFiling.h"
#include "shelf/ShelfViewModel.h"
#include "shelf/ShelfWindowController.h"
#include "notes/WorkspaceStore.h"

#include <QPointer>

namespace {

const QString kShelfSymbol = QStringLiteral("tray.and.arrow.down");

void removeStaged(const std::optional<QString>& staging)
{
    // Never follows a link; a failure to remove is of no consequence here.
    if (staging)
        platform::removeTree(*staging);
}

} // namespace

DropRouting::DropRouting(Parts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts)) {}

void DropRouting::begin()
{
    ++m_pending;
}

void DropRouting::end()
{
    --m_pending;
}

std::optional<QString> DropRouting::newStaging() const
{
    return m_parts.stagingFolder ? m_parts.stagingFolder() : DroppedPayload::newStagingFolder();
}

void DropRouting::flash(const NotchMoment& moment, std::optional<std::chrono::milliseconds> dwell)
{
    if (NotchWindowController* notch = m_parts.notch ? m_parts.notch() : nullptr)
        notch->flash(moment, dwell);
}

QList<AgentSession> DropRouting::liveSessions(const QString& providerID) const
{
    NotchWindowController* notch = m_parts.notch ? m_parts.notch() : nullptr;
    return notch ? notch->model()->sessions().value(providerID) : QList<AgentSession>{};
}

void DropRouting::installOnNotch(NotchWindowController& notch)
{
    QPointer<DropRouting> self(this);
    notch.canReadDrag = [](const QMimeData* data) { return data && DroppedPayload::canRead(*data); };
    notch.onDropOnShelf = [self](const QMimeData* data) { return self && self->stageDrop(data); };
    notch.onDropOnRing = [self](const ProviderSnapshot& s, const QMimeData* data) {
        return self && self->dropOnRing(s, data);
    };
    notch.onDropOnThread = [self](const ProviderSnapshot& s, const AgentSession& session, const QMimeData* data) {
        return self && self->dropOnThread(s, session, data);
    };
    notch.dropDestinationProvider = [self](const QString& id) {
        return self ? self->dropDestination(id) : std::nullopt;
    };
}

void DropRouting::installOnShelf(ShelfWindowController& shelf, ShelfViewModel& model)
{
    QPointer<DropRouting> self(this);
    shelf.onDrop = [self](DroppedPayload payload) -> QCoro::Task<> {
        return self ? self->shelveFromPanel(std::move(payload)) : []() -> QCoro::Task<> { co_return; }();
    };
    model.onFile = [self](const ShelfStore::Item& item, const NoteScope& scope) {
        if (self)
            self->fileShelfItem(item, scope);  // runs on; its task keeps itself alive
    };
    model.onRemove = [self](const ShelfStore::Item& item) {
        if (self)
            self->removeShelfItem(item);
    };
}

bool DropRouting::stageDrop(const QMimeData* data)
{
    if (!data)
        return true;
    shelve(DroppedPayload::take(*data), newStaging(), true);
    return true;
}

QCoro::Task<> DropRouting::shelve(DroppedPayload::Reading reading, std::optional<QString> staging, bool withSound)
{
    QPointer<DropRouting> self(this);
    begin();
    std::optional<DroppedPayload> payload;
    if (staging)
        payload = co_await DroppedPayload::finish(std::move(reading), *staging);
    if (self && payload) {
        if (ShelfStore* shelfStore = self->m_parts.shelf ? self->m_parts.shelf() : nullptr) {
            const QList<ShelfStore::Item> added = co_await shelfStore->add(*payload, self->m_parts.clock.now());
            if (self)
                self->presentShelfResult(added, withSound);
        }
    }
    if (self)
        self->end();
    removeStaged(staging);
}

QCoro::Task<> DropRouting::shelveFromPanel(DroppedPayload payload)
{
    QPointer<DropRouting> self(this);
    ShelfStore* shelfStore = m_parts.shelf ? m_parts.shelf() : nullptr;
    if (!shelfStore)
        co_return;
    begin();
    const QList<ShelfStore::Item> added = co_await shelfStore->add(payload, m_parts.clock.now());
    if (self) {
        self->presentShelfResult(added, false);
        self->end();
    }
}

void DropRouting::presentShelfResult(const QList<ShelfStore::Item>& added, bool withSound)
{
    if (!added.isEmpty()) {
        const QString detail = added.size() == 1 ? added.first().filename : QString::number(added.size()) + QStringLiteral(" items");
        flash(NotchMoment::make(NotchMoment::Mark::symbol(kShelfSymbol), kShelved, detail));
        if (withSound && m_parts.playSound)
            m_parts.playSound();
        return;
    }
    ShelfStore* shelfStore = m_parts.shelf ? m_parts.shelf() : nullptr;
    if (shelfStore && (shelfStore->loadError() || shelfStore->saveError()))
        flash(NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("exclamationmark.triangle")), kShelfFailed,
                                kShelfFailedDetail));
}

std::optional<QString> DropRouting::dropDestination(const QString& providerID) const
{
    ProjectCatalog* catalog = m_parts.catalog ? m_parts.catalog() : nullptr;
    NotchWindowController* notch = m_parts.notch ? m_parts.notch() : nullptr;
    if (!catalog || !notch)
        return std::nullopt;
    for (const ProviderSnapshot& s : notch->model()->snapshots()) {
        if (s.id == providerID)
            return latestSessionScope(s.id, s.displayName, liveSessions(s.id), catalog, UnknownThreadName::none).label();
    }
    return std::nullopt;
}

bool DropRouting::dropOnRing(const ProviderSnapshot& snapshot, const QMimeData* data)
{
    ProjectCatalog* catalog = m_parts.catalog ? m_parts.catalog() : nullptr;
    if (!catalog || !data)
        return false;
    const NoteScope scope = latestSessionScope(snapshot.id, snapshot.displayName, liveSessions(snapshot.id), catalog, UnknownThreadName::none);
    fileNotchDrop(DroppedPayload::take(*data), newStaging(), scope, snapshot.glyph);
    return true;
}

bool DropRouting::dropOnThread(const ProviderSnapshot& snapshot, const AgentSession& session, const QMimeData* data)
{
    NoteScope scope;
    scope.providerID = snapshot.id;
    scope.providerName = snapshot.displayName;
    if (session.projectPath)
        scope.projectPath = ProjectCatalog::normalizedPath(*session.projectPath);
    scope.threadID = session.threadID;
    scope.threadName = session.name;
    if (ProjectCatalog* catalog = m_parts.catalog ? m_parts.catalog() : nullptr) {
        if (const std::optional<ProjectCatalog::Match> match = catalog->lookup(snapshot.id, session.threadID)) {
            scope.projectName = match->project.title;
            scope.threadName = match->thread.name;
        }
    }
    if (data)
        fileNotchDrop(DroppedPayload::take(*data), newStaging(), scope, snapshot.glyph);
    return true;
}

QCoro::Task<> DropRouting::fileNotchDrop(DroppedPayload::Reading reading, std::optional<QString> staging,
                                         NoteScope scope, ProviderGlyph glyph)
{
    QPointer<DropRouting> self(this);
    begin();
    std::optional<DroppedPayload> payload;
    if (staging)
        payload = co_await DroppedPayload::finish(std::move(reading), *staging);
    std::optional<Note> note;
    QList<QUrl> imported;
    WorkspaceStore* store = self && self->m_parts.workspace ? self->m_parts.workspace() : nullptr;
    AttachmentStore* attachments = self && self->m_parts.attachments ? self->m_parts.attachments() : nullptr;
    if (payload && store && attachments) {
        QPointer<WorkspaceStore> weakStore(store);
        note = co_await fileDrop(*payload, scope, *store, *attachments, self->m_parts.clock,
                                 [&imported](const QList<QUrl>& urls) { imported = urls; });
        if (note && weakStore)
            weakStore->setActiveScope(scope);
    }
    if (self) {
        if (note) {
            if (ShelfStore* shelfStore = self->m_parts.shelf ? self->m_parts.shelf() : nullptr) {
                QStringList paths;
                for (const QUrl& url : std::as_const(imported))
                    paths.append(url.toLocalFile());
                shelfStore->removeItems(paths);
            }
            std::optional<QString> detail;
            if (note->attachments.size() == 1)
                detail = note->attachments.first().filename;
            else if (note->attachments.size() > 1)
                detail = QString::number(note->attachments.size()) + QStringLiteral(" files");
            else
                detail = excerpt(note->text, 48);
            self->flash(NotchMoment::make(NotchMoment::Mark::provider(glyph), QStringLiteral("Filed in ") + scope.label(),
                                          detail),
                        filedDwell);
            if (self->m_parts.playSound)
                self->m_parts.playSound();
        } else {
            self->flash(NotchMoment::make(NotchMoment::Mark::provider(glyph), kNothingToFile, kNothingToFileDetail));
        }
        self->end();
    }
    removeStaged(staging);
}

QCoro::Task<> DropRouting::fileShelfItem(ShelfStore::Item item, NoteScope scope)
{
    QPointer<DropRouting> self(this);
    ShelfStore* shelfStore = m_parts.shelf ? m_parts.shelf() : nullptr;
    WorkspaceStore* store = m_parts.workspace ? m_parts.workspace() : nullptr;
    AttachmentStore* attachments = m_parts.attachments ? m_parts.attachments() : nullptr;
    if (!shelfStore || !store || !attachments)
        co_return;
    begin();
    QPointer<ShelfStore> weakShelf(shelfStore);
    QPointer<WorkspaceStore> weakStore(store);
    const std::optional<Note> note = co_await fileDrop(shelfStore->payload(item), scope, *store, *attachments, m_parts.clock);
    if (note && self) {
        if (weakShelf)
            weakShelf->remove(item.id);
        if (weakStore)
            weakStore->setActiveScope(scope);
        const std::optional<ProviderGlyph> glyph =
            scope.providerID && self->m_parts.glyphFor ? self->m_parts.glyphFor(*scope.providerID) : std::nullopt;
        QString detail;
        if (!note->attachments.isEmpty())
            detail = note->attachments.first().filename;
        else
            detail = excerpt(note->text, 48).value_or(QString());
        self->flash(NotchMoment::make(glyph ? NotchMoment::Mark::provider(*glyph) : NotchMoment::Mark::symbol(kShelfSymbol),
                                      QStringLiteral("Filed in ") + scope.label(), detail),
                    filedDwell);
        if (self->m_parts.playSound)
            self->m_parts.playSound();
    }
    if (self)
        self->end();
}

void DropRouting::removeShelfItem(const ShelfStore::Item& item)
{
    if (ShelfStore* shelfStore = m_parts.shelf ? m_parts.shelf() : nullptr)
        shelfStore->remove(item.id);
}

void DropRouting::unshelveDroppedFiles(const DroppedPayload& payload)
{
    if (!payload.isFiles())
        return;
    if (ShelfStore* shelfStore = m_parts.shelf ? m_parts.shelf() : nullptr)
        shelfStore->removeItems(payload.filePaths());
}

#include "moc_DropRouting.cpp"
