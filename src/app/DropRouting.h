#pragma once

// Where drops go: on the notch's shelf badge and on the shelf panel they are kept on the
// shelf; on a provider's ring or one of its conversation rows they are filed as a note in
// that provider's latest (or that) conversation; shelf items are filed from the shelf's
// menu. Each outcome is told as a notch moment. Drops in flight are counted from the
// moment one is accepted until its handling ends, so quitting meanwhile asks first.
// GUI thread only.

#include "shelfstore/DroppedPayload.h"
#include "shelfstore/ShelfStore.h"
#include "usage/UsageModel.h"
#include "catalog/NoteScope.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

class AttachmentStore;
class NotchWindowController;
class ProjectCatalog;
class QMimeData;
class ShelfViewModel;
class ShelfWindowController;
class WorkspaceStore;
struct AgentSession;
struct NotchMoment;
struct ProviderSnapshot;

namespace platform {
class Clock;
}

class DropRouting : public QObject {
    Q_OBJECT
public:
    // Each part may be missing (null or returning null); the routing then does without it.
    struct Parts {
        platform::Clock& clock;
        std::function<NotchWindowController*()> notch;
        std::function<ShelfStore*()> shelf;  // may create the store
        std::function<ProjectCatalog*()> catalog;
        std::function<WorkspaceStore*()> workspace;
        std::function<AttachmentStore*()> attachments;
        // The glyph of a provider by id, from the usage store's providers.
        std::function<std::optional<ProviderGlyph>(const QString& providerID)> glyphFor;
        // The capture sound.
        std::function<void()> playSound;
        // A fresh staging folder per notch drop (null: DroppedPayload::newStagingFolder).
        std::function<std::optional<QString>()> stagingFolder;
    };

    static inline const QString kShelved = QStringLiteral("Kept on the shelf");
    static inline const QString kShelfFailed = QStringLiteral("Shelf could not save");
    static inline const QString kShelfFailedDetail = QStringLiteral("Open the shelf to review the storage issue");
    static inline const QString kNothingToFile = QStringLiteral("Nothing to file");
    static inline const QString kNothingToFileDetail = QStringLiteral("That drop carried nothing the notes can keep");
    static constexpr std::chrono::milliseconds filedDwell{2600};

    explicit DropRouting(Parts parts, QObject* parent = nullptr);

    // Installs the notch's drop hooks and the shelf panel's and menu's callbacks.
    void installOnNotch(NotchWindowController& notch);
    void installOnShelf(ShelfWindowController& shelf, ShelfViewModel& model);

    // Where notch drops are staged (tests).
    void setStagingFolderForTests(std::function<std::optional<QString>()> make) { m_parts.stagingFolder = std::move(make); }

    // Drops accepted and not yet handled to the end, and shelf items being filed.
    int pendingDropCount() const { return m_pending; }

    // The notch's hooks; each reads the dragged data before it returns.
    bool stageDrop(const QMimeData* data);
    bool dropOnRing(const ProviderSnapshot& snapshot, const QMimeData* data);
    bool dropOnThread(const ProviderSnapshot& snapshot, const AgentSession& session, const QMimeData* data);
    std::optional<QString> dropDestination(const QString& providerID) const;

    // The shelf panel's and menu's callbacks.
    QCoro::Task<> shelveFromPanel(DroppedPayload payload);
    QCoro::Task<> fileShelfItem(ShelfStore::Item item, NoteScope scope);
    void removeShelfItem(const ShelfStore::Item& item);
    // Shelf items dragged into the workspace panel leave the shelf once it filed them.
    void unshelveDroppedFiles(const DroppedPayload& payload);

private:
    QCoro::Task<> shelve(DroppedPayload::Reading reading, std::optional<QString> staging, bool withSound);
    QCoro::Task<> fileNotchDrop(DroppedPayload::Reading reading, std::optional<QString> staging, NoteScope scope,
                                ProviderGlyph glyph);
    void presentShelfResult(const QList<ShelfStore::Item>& added, bool withSound);
    void flash(const NotchMoment& moment, std::optional<std::chrono::milliseconds> dwell = std::nullopt);
    std::optional<QString> newStaging() const;
    QList<AgentSession> liveSessions(const QString& providerID) const;
    void begin();
    void end();

    Parts m_parts;
    int m_pending = 0;
};
