#include "capture/CaptureController.h"

#include "core/Log.h"
#include "input/AccessibilityPermission.h"
#include "input/ClipboardFallback.h"
#include "platform/Clock.h"
#include "platform/FrontWindow.h"
#include "platform/PrimarySelection.h"
#include "notes/WorkspaceStore.h"

#include <QPointer>

namespace capture {

std::optional<QString> PrimarySelectionReader::selectedText()
{
    const std::optional<platform::AppWindow> front = m_windows.activeWindow();
    if (!front || !m_selection.isOwnedBy(*front))
        return std::nullopt;
    return m_selection.text();
}

CaptureController::CaptureController(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

CaptureController::~CaptureController() = default;

std::optional<CaptureController::FrontmostApp> CaptureController::frontmostApp(platform::FrontWindow& windows)
{
    const std::optional<platform::AppWindow> front = windows.activeWindow();
    if (!front)
        return std::nullopt;
    FrontmostApp app;
    const QString id = front->appID();
    if (!id.isEmpty()) {
        app.name = id;
        app.bundleID = id;
    }
    app.pid = front->pid;
    return app;
}

void CaptureController::fail(Failure failure)
{
    if (onFailed)
        onFailed(failure);
}

void CaptureController::capture()
{
    if (m_capturing)
        return fail(Failure::busy);
    if (m_services.store.loadError())
        return fail(Failure::storageUnavailable);
    m_services.permission.refresh();
    if (!m_services.permission.isTrusted())
        return fail(Failure::notTrusted);
    if (m_services.isOwnPanelKey && m_services.isOwnPanelKey())
        return fail(Failure::ownPanel);

    const std::optional<FrontmostApp> app = m_services.frontmost ? m_services.frontmost() : std::nullopt;
    m_capturing = true;

    if (const std::optional<QString> text = m_services.reader.selectedText(); text && !text->trimmed().isEmpty())
        return makeNote(*text, CaptureMetadata::Method::accessibility, app);

    if (!usesClipboardFallback) {
        m_capturing = false;
        return fail(Failure::nothingSelected);
    }

    QPointer<CaptureController> self(this);
    m_services.fallback.captureSelection([self, app](std::optional<QString> text) {
        if (!self)
            return;
        const std::optional<FrontmostApp> now = self->m_services.frontmost ? self->m_services.frontmost() : std::nullopt;
        if (!text || now != app) {
            // No text, or the user moved to another application while it was copied.
            self->m_capturing = false;
            const bool terminal =
                !text && self->m_services.fallback.lastRefusal() == input::CopyRefusal::terminalWithoutSafeCopy;
            return self->fail(terminal ? Failure::nothingSelectedInTerminal : Failure::nothingSelected);
        }
        self->makeNote(*text, CaptureMetadata::Method::clipboard, app);
    });
}

void CaptureController::makeNote(const QString& text, CaptureMetadata::Method method,
                                 const std::optional<FrontmostApp>& app)
{
    WorkspaceStore& store = m_services.store;
    if (store.loadError()) {
        m_capturing = false;
        return fail(Failure::storageUnavailable);
    }
    std::optional<NoteScope> scope;
    if (app && scopeOfFrontmost)
        scope = scopeOfFrontmost(*app);
    if (!scope)
        scope = currentScope ? currentScope() : NoteScope();

    CaptureMetadata metadata;
    metadata.sourceApp = app ? app->name : std::nullopt;
    metadata.sourceBundleIdentifier = app ? app->bundleID : std::nullopt;
    metadata.method = method;

    const Note note = store.addNote(text, metadata, {}, *scope, m_services.clock.now());
    m_capturing = false;
    if (!store.flushNow())
        return fail(Failure::storageUnavailable); // the note stays in the list

    input::play(sound, m_services.sounds);
    qCInfo(Log::capture).noquote() << QStringLiteral("captured %1 characters from %2 via %3")
                                          .arg(text.size())
                                          .arg(app && app->name ? *app->name : QStringLiteral("?"))
                                          .arg(methodName(method));
    if (onCaptured)
        onCaptured(note);
}

QString failureName(CaptureController::Failure failure)
{
    switch (failure) {
    case CaptureController::Failure::notTrusted: return QStringLiteral("notTrusted");
    case CaptureController::Failure::ownPanel: return QStringLiteral("ownPanel");
    case CaptureController::Failure::busy: return QStringLiteral("busy");
    case CaptureController::Failure::nothingSelected: return QStringLiteral("nothingSelected");
    case CaptureController::Failure::storageUnavailable: return QStringLiteral("storageUnavailable");
    case CaptureController::Failure::nothingSelectedInTerminal: return QStringLiteral("nothingSelectedInTerminal");
    }
    return {};
}

} // namespace capture

#include "moc_CaptureController.cpp"
