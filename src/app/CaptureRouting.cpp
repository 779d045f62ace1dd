#include "app/CaptureRouting.h"

#include "app/Excerpt.h"
#include "core/Preferences.h"
#include "catalog/LatestSessionScope.h"
#include "catalog/ProjectCatalog.h"
#include "input/AccessibilityPermission.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "usage/UsageStore.h"
#include "notes/NoteLinks.h"
#include "workspace/BrowseCaptions.h"
#include "notes/WorkspaceStore.h"

using capture::CaptureController;

CaptureRouting::CaptureRouting(Platform platform, WorkspaceStore& store, input::AccessibilityPermission& permission,
                               Preferences& preferences, Targets targets, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_store(&store)
    , m_permission(&permission)
    , m_preferences(&preferences)
    , m_notch(targets.notch)
    , m_targets(std::move(targets))
    , m_reader(platform.front, platform.selection)
    , m_fallback({platform.pasteboard, platform.keys, platform.front, platform.timers, platform.clock})
{
    platform::FrontWindow& front = platform.front;
    m_controller = std::make_unique<CaptureController>(CaptureController::Services{
        store, permission, m_reader, m_fallback, platform.sounds, platform.clock,
        [&front] { return CaptureController::frontmostApp(front); }, m_targets.isOwnPanelKey});

    QPointer<CaptureRouting> self(this);
    m_controller->scopeOfFrontmost = [self](const CaptureController::FrontmostApp& app) {
        return self ? self->scopeOfFrontmost(app) : std::nullopt;
    };
    m_controller->currentScope = [self] { return self ? self->currentScope() : NoteScope(); };
    m_controller->onCaptured = [self](const Note& note) {
        if (self)
            self->presentCapture(note);
    };
    m_controller->onFailed = [self](CaptureController::Failure failure) {
        if (self)
            self->presentCaptureFailure(failure);
    };
    if (m_notch) {
        m_notch->onRingClicked = [self](const ProviderSnapshot& snapshot) {
            return self && self->moveCapture(snapshot);
        };
    }

    // Each preference applies its current value first, then every change; the connections
    // end with this routing.
    const auto applyEnabled = [this](bool on) {
        if (m_targets.setCaptureShortcut)
            m_targets.setCaptureShortcut(on);
        updateStatus();
    };
    const auto applyFallback = [this](bool on) { m_controller->usesClipboardFallback = on; };
    const auto applySound = [this](const QString& raw) {
        m_controller->sound = input::noteSoundFromRawValue(raw).value_or(input::NoteSound::none);
    };
    applyEnabled(preferences.captureEnabled());
    applyFallback(preferences.captureClipboardFallback());
    applySound(preferences.captureSound());
    connect(&preferences, &Preferences::captureEnabledChanged, this, applyEnabled);
    connect(&preferences, &Preferences::captureClipboardFallbackChanged, this, applyFallback);
    connect(&preferences, &Preferences::captureSoundChanged, this, applySound);
    connect(&permission, &input::AccessibilityPermission::trustedChanged, this, &CaptureRouting::updateStatus);
}

CaptureRouting::~CaptureRouting() = default;

void CaptureRouting::updateStatus()
{
    Status status = Status::off;
    if (m_preferences && m_preferences->captureEnabled())
        status = m_permission && m_permission->isTrusted() ? Status::ready : Status::needsPermission;
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

QString CaptureRouting::providerName(const QString& providerID, const QString& fallback) const
{
    if (UsageStore* usage = m_targets.usage()) {
        for (const ProviderSummary& summary : usage->providerSummaries())
            if (summary.id == providerID)
                return summary.name;
    }
    return fallback;
}

std::optional<NoteScope> CaptureRouting::scopeOfFrontmost(const CaptureController::FrontmostApp& app) const
{
    if (!app.pid || !m_notch)
        return std::nullopt;
    const QList<ProviderSession> candidates =
        ProjectCatalog::liveSessions(*app.pid, app.bundleID, m_notch->model()->sessions());
    if (candidates.isEmpty())
        return std::nullopt;
    const ProjectCatalog* catalog = m_targets.catalog();
    ProviderSession chosen = candidates.first();
    if (catalog) {
        for (const ProviderSession& candidate : candidates)
            if (catalog->isLessRecent(chosen, candidate))
                chosen = candidate; // the conversation focused last wins; ties keep the earlier
    }
    const AgentSession& session = chosen.session;
    NoteScope scope;
    scope.providerID = chosen.providerID;
    scope.providerName = providerName(chosen.providerID, chosen.providerID);
    if (session.projectPath)
        scope.projectPath = ProjectCatalog::normalizedPath(*session.projectPath);
    scope.threadID = session.threadID;
    const std::optional<ProjectCatalog::Match> match =
        catalog ? catalog->lookup(chosen.providerID, session.threadID) : std::nullopt;
    if (match) {
        scope.projectName = match->project.title;
        scope.threadName = match->thread.name;
    } else {
        scope.threadName = session.name;
    }
    return scope;
}

NoteScope CaptureRouting::currentScope() const
{
    return m_store ? m_store->activeScope() : NoteScope();
}

NotchMoment CaptureRouting::captureMoment(const Note& note, bool scopeApplied, const std::optional<ProviderGlyph>& glyph)
{
    QStringList parts;
    if (scopeApplied) {
        parts.append(WorkspaceStore::scopeOf(note).label());
    }
    if (const std::optional<QString> line = excerpt(note.text, 48))
        parts.append(*line);
    if (!glyph)
        parts.append(QStringLiteral("click a ring to move it"));
    const std::optional<QString> source = note.captureMetadata ? note.captureMetadata->sourceApp : std::nullopt;
    const QString title = source && !source->isEmpty() ? QStringLiteral("Captured from ") + *source
                                                       : QStringLiteral("Captured");
    const NotchMoment::Mark mark = glyph ? NotchMoment::Mark::provider(*glyph)
                                         : NotchMoment::Mark::symbol(QStringLiteral("text.badge.plus"));
    return NotchMoment::make(mark, title, parts.join(QString::fromUtf8(" \u00b7 ")));
}

void CaptureRouting::presentCapture(const Note& note)
{
    const bool scoped = note.providerID || note.projectPath || note.threadID;
    if (scoped && m_store) {
        m_store->setActiveScope(WorkspaceStore::scopeOf(note));
    }
    std::optional<ProviderGlyph> glyph;
    if (note.captureMetadata && note.captureMetadata->sourceBundleIdentifier)
        glyph = glyphForBundleIdentifier(*note.captureMetadata->sourceBundleIdentifier);
    if (glyph)
        m_movable.reset();
    else
        m_movable = Movable{note.id, m_platform.clock.now().addMSecs(movableFor.count())};
    if (m_notch)
        m_notch->flash(captureMoment(note, scoped, glyph), momentDwell);
}

bool CaptureRouting::moveCapture(const ProviderSnapshot& snapshot)
{
    if (!m_movable || m_movable->until <= m_platform.clock.now())
        return false;
    const ProjectCatalog* catalog = m_targets.catalog();
    if (!catalog || !m_store)
        return false;
    const NoteList& notes = m_store->notes();
    const bool present = std::any_of(notes.cbegin(), notes.cend(), [this](const Note& n) { return n.id == m_movable->id; });
    if (!present)
        return false;
    const QUuid id = m_movable->id;
    m_movable.reset();
    const QList<AgentSession> sessions = m_notch ? m_notch->model()->sessions().value(snapshot.id) : QList<AgentSession>();
    const NoteScope scope = latestSessionScope(snapshot.id, snapshot.displayName, sessions, catalog, UnknownThreadName::sessionName);
    m_store->assignScope(NoteSelection{id}, scope);
    m_store->setActiveScope(scope);
    if (m_notch) {
        m_notch->flash(NotchMoment::make(NotchMoment::Mark::provider(snapshot.glyph),
                                         QStringLiteral("Moved to ") + scope.label(), snapshot.displayName),
                       momentDwell);
    }
    return true;
}

void CaptureRouting::presentCaptureFailure(CaptureController::Failure failure)
{
    using Failure = CaptureController::Failure;
    std::optional<NotchMoment> moment;
    switch (failure) {
    case Failure::notTrusted:
        moment = NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("hand.raised")),
                                   QStringLiteral("Capture needs access"), QStringLiteral("Check keyboard access in settings"));
        break;
    case Failure::nothingSelected:
        moment = NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("text.cursor")),
                                   QStringLiteral("Nothing selected"), QStringLiteral("Select some text, then tap again"));
        break;
    case Failure::nothingSelectedInTerminal:
        moment = NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("text.cursor")),
                                   QStringLiteral("Nothing selected"),
                                   QStringLiteral("Select the text in the terminal, then tap again"));
        break;
    case Failure::storageUnavailable:
        moment = NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("exclamationmark.triangle")),
                                   QStringLiteral("Notes could not be saved"),
                                   QStringLiteral("Open the workspace to review the storage issue"));
        break;
    case Failure::ownPanel:
    case Failure::busy:
        return;
    }
    if (moment && m_notch)
        m_notch->flash(*moment);
    if (failure == Failure::notTrusted && m_targets.showSettings)
        m_targets.showSettings();
    if (failure == Failure::storageUnavailable && m_targets.showWorkspace)
        m_targets.showWorkspace();
}

CaptureRouting::Platform CaptureRouting::Platform::of(const platform::Services& services)
{
    return Platform{*services.frontWindow, *services.selection, *services.pasteboard, *services.keys,
                    *services.sounds,      *services.timers,    *services.clock};
}

#include "moc_CaptureRouting.cpp"
