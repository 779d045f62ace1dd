#include "app/WorkspaceWiring.h"

#include "core/Preferences.h"
#include "input/NoteSound.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/FrontWindow.h"
#include "platform/Services.h"
#include "usage/UsageModel.h"
#include "usage/UsageState.h"
#include "workspace/WorkspaceFrameMemory.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"
#include "notes/DraftStore.h"
#include "notes/WorkspaceStore.h"

#include <QDir>
#include <QScreen>

WorkspaceWiring::WorkspaceWiring(const platform::Services& services, QSettings& defaults, NotchWindowController& notch,
                                 Folders folders, Actions actions, QObject* parent)
    : QObject(parent), m_notch(&notch)
{
    const QString root = folders.workspace.isEmpty() ? WorkspaceStore::defaultRoot() : folders.workspace;
    m_store = std::make_unique<WorkspaceStore>(root, *services.timers, services.clock);
    m_draft = std::make_unique<DraftStore>(root, *services.timers);
    m_viewModel = std::make_unique<WorkspaceViewModel>(*m_store, *m_draft, services);
    m_viewModel->onRequestPermission = std::move(actions.requestPermission);
    m_viewModel->onShowWelcome = std::move(actions.showWelcome);
    m_controller = std::make_unique<WorkspaceWindowController>(*m_viewModel, WorkspaceFrameMemory(&defaults),
                                                               *services.overlay, *services.desktopSettings);
    WorkspaceWindowController& controller = *m_controller;

    QPointer<NotchWindowController> weakNotch(&notch);
    controller.notchGeometry = [weakNotch]() -> std::optional<WorkspaceWindowController::NotchGeometry> {
        if (!weakNotch)
            return std::nullopt;
        const std::optional<NotchWindowController::Geometry> geometry = weakNotch->notchGeometry();
        if (!geometry)
            return std::nullopt;
        WorkspaceWindowController::NotchGeometry result{geometry->edge, geometry->frame, geometry->screen, {}};
        if (geometry->screen)
            result.visibleFrame = QRectF(geometry->screen->availableGeometry());
        return result;
    };
    controller.anchorFor = [weakNotch](const NoteScope& scope) -> std::optional<NotesAnchor> {
        if (!weakNotch || !scope.providerID)
            return std::nullopt;
        return weakNotch->ringAnchor(*scope.providerID);
    };
    controller.onVisibilityChange = [weakNotch](bool visible) {
        if (weakNotch)
            weakNotch->hold(QStringLiteral("workspace"), visible);
    };
    // The window in front names the application a typed note comes from.
    std::shared_ptr<platform::FrontWindow> front = services.frontWindow;
    controller.frontmostApplication = [front]() -> std::optional<WorkspaceWindowController::FrontApplication> {
        const std::optional<platform::AppWindow> window = front ? front->activeWindow() : std::nullopt;
        if (!window)
            return std::nullopt;
        WorkspaceWindowController::FrontApplication app;
        if (const QString id = window->appID(); !id.isEmpty())
            app.name = app.bundleIdentifier = id;
        app.pid = window->pid;
        return app;
    };
    QPointer<WorkspaceWindowController> weakController(&controller);
    // A moment grows the notch into the screen, past the panel docked or anchored beside
    // it: while it shows the notch is in front, and the panel comes back in front after.
    if (NotchViewModel* notchModel = notch.model())
        connect(notchModel, &NotchViewModel::momentChanged, &controller, [weakNotch, weakController, notchModel] {
            if (!weakNotch || !weakController || !weakController->isShowing())
                return;
            if (notchModel->moment())
                weakNotch->raisePanel();
            else
                weakController->raise();
        });
    notch.onRelocated = [weakController] {
        if (weakController)
            weakController->redock();
    };
    // A ring's "Notes" row (and the tray panel's) shows the notes of that provider only.
    notch.onOpenNotes = [weakController](const ProviderSnapshot& snapshot) {
        if (!weakController)
            return;
        NoteScope scope;
        scope.providerID = snapshot.id;
        scope.providerName = snapshot.displayName;
        weakController->show(scope);
    };
}

WorkspaceWiring::~WorkspaceWiring() = default;

void WorkspaceWiring::bind(Preferences& preferences)
{
    setEnabled(preferences.workspaceEnabled());
    connect(&preferences, &Preferences::workspaceEnabledChanged, this, &WorkspaceWiring::setEnabled);
    m_viewModel->marksDoneOnCopy = preferences.marksDoneOnCopy();
    QPointer<WorkspaceViewModel> model(m_viewModel.get());
    connect(&preferences, &Preferences::marksDoneOnCopyChanged, this, [model](bool on) {
        if (model)
            model->marksDoneOnCopy = on;
    });
    const auto copySound = [model](const QString& raw) {
        if (model)
            model->newNoteSound = input::noteSoundFromRawValue(raw).value_or(input::NoteSound::none);
    };
    copySound(preferences.newNoteSound());
    connect(&preferences, &Preferences::newNoteSoundChanged, this, copySound);
}

void WorkspaceWiring::setEnabled(bool enabled)
{
    const bool changed = enabled != m_enabled;
    m_enabled = enabled;
    if (m_notch) {
        m_notch->model()->setShowsNotes(enabled);
        if (enabled) {
            QPointer<WorkspaceWiring> self(this);
            m_notch->onToggleWorkspace = [self] {
                if (self)
                    self->toggle();
            };
        } else {
            m_notch->onToggleWorkspace = nullptr;
        }
    }
    if (!enabled)
        m_controller->hide();
    if (changed)
        Q_EMIT enabledChanged(enabled);
}

void WorkspaceWiring::follow(const UsageState& usage)
{
    showApps(usage.snapshots());
    connect(&usage, &UsageState::snapshotsChanged, this, [this, &usage] { showApps(usage.snapshots()); });
}

void WorkspaceWiring::showApps(const QList<ProviderSnapshot>& snapshots)
{
    QList<WorkspaceViewModel::AppEntry> apps;
    for (const ProviderSnapshot& snapshot : snapshots) {
        apps.append({snapshot.id, snapshot.displayName, snapshot.glyph});
        m_viewModel->providerGlyphs.insert(snapshot.id, snapshot.glyph);
    }
    if (apps != m_viewModel->apps())
        m_viewModel->setApps(apps);
}

void WorkspaceWiring::toggle()
{
    if (!m_enabled)
        return;
    if (m_controller->isShowing())
        m_controller->hide();
    else
        m_controller->show(std::nullopt);
}

bool WorkspaceWiring::flush()
{
    const bool notes = m_store->flushNow();
    const bool draft = m_draft->flushNow();
    return notes && draft;
}

#include "moc_WorkspaceWiring.cpp"
