#include "workspace/WorkspaceWindowController.h"

#include "core/Log.h"
#include "platform/OverlayWindows.h"
#include "ui/NotchAnimation.h"
#include "shelfstore/DroppableHostingView.h"
#include "workspace/WorkspaceActions.h"
#include "workspace/WorkspaceAppearance.h"
#include "workspace/WorkspacePanel.h"
#include "workspace/WorkspacePlacement.h"
#include "workspace/WorkspaceRoot.h"
#include "workspace/WorkspaceList.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspaceActions.h"
#include "workspace/WorkspaceViewModel.h"
#include "notes/DraftStore.h"
#include "notes/WorkspaceStore.h"

#include <QEvent>
#include <QWindow>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// Frames are compared after the window system rounded them to whole pixels.
bool sameFrame(const QRectF& a, const QRectF& b)
{
    return a.toRect() == b.toRect();
}

QString frameText(const QRectF& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Watches the panel's move and resize events and reports the frame once they have stopped for
// a moment. While the window manager maps and reparents the panel, X11 reports a passing
// position (the top left of the screen, even after the panel is exposed) and then the real
// one: judged once the reports stop, the frame is the one the window system settled on, and a
// placement of our own is not taken for a move of the user's.
class FrameWatcher : public QObject {
public:
    static constexpr int quietMs = 200;

    FrameWatcher(WorkspaceWindowController* controller, QObject* parent)
        : QObject(parent), m_controller(controller), m_quiet(new QTimer(this))
    {
        m_quiet->setSingleShot(true);
        m_quiet->setInterval(quietMs);
        QObject::connect(m_quiet, &QTimer::timeout, this, [this] {
            if (m_controller)
                m_controller->rememberFrame();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            m_quiet->start();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<WorkspaceWindowController> m_controller;
    QTimer* m_quiet;
};

} // namespace

WorkspaceWindowController::WorkspaceWindowController(WorkspaceViewModel& viewModel, WorkspaceFrameMemory memory,
                                                     platform::OverlayWindows& overlay,
                                                     platform::DesktopSettings& desktop, QObject* parent)
    : QObject(parent), m_viewModel(viewModel), m_memory(memory), m_overlay(overlay), m_desktop(desktop),
      m_appearance(new WorkspaceAppearance(this))
{
    QPointer<WorkspaceWindowController> self(this);
    m_viewModel.onClose = [self] {
        if (self)
            self->hide();
    };
}

WorkspaceWindowController::~WorkspaceWindowController()
{
    if (m_panel)
        delete m_panel.data();
}

QRectF WorkspaceWindowController::visibleFrame(QScreen* screen) const
{
    if (visibleFrameOf)
        return visibleFrameOf(screen);
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

WorkspaceWindowController::Target WorkspaceWindowController::targetFrame(const NotchGeometry& geometry) const
{
    if (anchorFor) {
        if (const std::optional<NotesAnchor> anchor = anchorFor(m_viewModel.store().activeScope())) {
            const QRectF visible = visibleFrame(anchor->screen ? anchor->screen : geometry.screen);
            const QRectF frame = placeTailedPanel(anchor->edge, visible, anchor->tip, m_memory.cardSize(),
                                                  WorkspacePlacement::minimumSize());
            return {frame, anchor};
        }
    }
    const QRectF visible = geometry.visibleFrame.isEmpty() ? visibleFrame(geometry.screen) : geometry.visibleFrame;
    return {WorkspacePlacement::dockedFrame(geometry.edge, geometry.frame, visible, m_memory.dockedSize()), std::nullopt};
}

void WorkspaceWindowController::place(const QRectF& frame)
{
    m_isPlacing = true;
    m_placedFrame = frame;
    m_panel->setGeometry(frame.toRect());
    m_isPlacing = false;
}

void WorkspaceWindowController::applyTail(const Target& target)
{
    if (target.anchor)
        m_appearance->setTail(tailFor(target.anchor->edge, target.frame, target.anchor->tip));
    else
        m_appearance->setTail(std::nullopt);
}

void WorkspaceWindowController::show(const std::optional<NoteScope>& scope)
{
    const std::optional<NotchGeometry> geometry = notchGeometry ? notchGeometry() : std::nullopt;
    if (!geometry) {
        qCDebug(Log::workspace) << "workspace not shown: the notch is not placed";
        return;
    }
    if (scope)
        m_viewModel.showScope(*scope);
    const Target target = targetFrame(*geometry);
    if (!m_panel)
        makePanel(target.frame);
    m_anchor = target.anchor;
    m_isDetached = false;
    place(target.frame);
    m_appearance->setEdge(geometry->edge);
    applyTail(target);
    m_appearance->setShown(false);
    // Opened over this application itself (or over nothing), the last source stays.
    if (frontmostApplication) {
        if (const std::optional<FrontApplication> front = frontmostApplication();
            front && front->pid != QCoreApplication::applicationPid())
            m_viewModel.typedSource =
                CaptureMetadata{front->name, front->bundleIdentifier, CaptureMetadata::Method::typed};
    }
    m_isShowing = true;
    if (onVisibilityChange)
        onVisibilityChange(true);
    m_panel->setWindowOpacity(0);
    m_panel->orderFront();
    m_viewModel.setFocus(WorkspaceViewModel::Focus::composer);
    m_viewModel.resumeKeptEdit();
    m_appearance->setShown(true, AnimationCurve::spring(0.42, 0.78));
    fadeTo(1, fadeInMs);
    qCDebug(Log::workspace).noquote() << "workspace shown at" << frameText(target.frame);
}

void WorkspaceWindowController::redock()
{
    if (!m_isShowing || m_isDetached || !m_panel)
        return;
    const std::optional<NotchGeometry> geometry = notchGeometry ? notchGeometry() : std::nullopt;
    if (!geometry)
        return;
    m_appearance->setEdge(geometry->edge);
    const Target target = targetFrame(*geometry);
    m_anchor = target.anchor;
    applyTail(target);
    place(target.frame);
}

void WorkspaceWindowController::raise()
{
    if (m_isShowing && m_panel && m_panel->windowHandle())
        m_overlay.raise(m_panel->windowHandle());
}

void WorkspaceWindowController::hide()
{
    if (!m_isShowing || !m_panel)
        return;
    m_isShowing = false;
    m_viewModel.setEditingID(std::nullopt);
    m_viewModel.store().flushNow();
    m_viewModel.draft().flushNow();
    WorkspaceActions::cleanUpAttachments(m_viewModel);
    m_appearance->setShown(false, AnimationCurve::spring(0.42, 0.78));
    QPointer<WorkspaceWindowController> self(this);
    fadeTo(0, fadeOutMs, [self] {
        if (self && !self->m_isShowing && self->m_panel)
            self->m_panel->orderOut();
    });
    if (onVisibilityChange)
        onVisibilityChange(false);
}

void WorkspaceWindowController::fadeTo(double opacity, int ms, std::function<void()> done)
{
    if (m_fade) {
        m_fade->stop();
        m_fade->deleteLater();
    }
    auto* fade = new QVariantAnimation(this);
    m_fade = fade;
    fade->setStartValue(m_panel->windowOpacity());
    fade->setEndValue(opacity);
    fade->setDuration(ms);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<WorkspacePanel> panel(m_panel);
    connect(fade, &QVariantAnimation::valueChanged, this, [panel](const QVariant& value) {
        if (panel)
            panel->setWindowOpacity(value.toDouble());
    });
    connect(fade, &QVariantAnimation::finished, this, [fade, done = std::move(done)] {
        fade->deleteLater();
        if (done)
            done();
    });
    fade->start();
}

void WorkspaceWindowController::rememberFrame()
{
    if (!m_isShowing || m_isPlacing || !m_panel)
        return;
    // Until the window is on screen its frame is the window system's: while it is mapped
    // and reparented, X11 reports passing positions (the top left of the screen) that
    // nobody chose.
    if (!m_panel->windowHandle() || !m_panel->windowHandle()->isExposed())
        return;
    const QRectF frame(m_panel->geometry());
    // The controller's own placement, reported after the fact: not the user's.
    if (sameFrame(frame, m_placedFrame))
        return;
    if (m_anchor) {
        if (const std::optional<PanelTail> tail = attachedTail(m_anchor->edge, frame, m_anchor->tip)) {
            m_appearance->setTail(tail);
            m_memory.setCardSize(m_anchor->edge.isSide() ? QSizeF(frame.width() - tailDepth, frame.height())
                                                         : QSizeF(frame.width(), frame.height() - tailDepth));
            m_placedFrame = frame;
            return;
        }
    }
    if (m_appearance->tail())
        m_appearance->setTail(std::nullopt, AnimationCurve::easeInOut(0.16));
    if (m_anchor)
        m_memory.setCardSize(frame.size());
    else
        m_memory.setDockedSize(frame.size());
    m_placedFrame = frame;
    m_isDetached = true;
}

WorkspacePanel* WorkspaceWindowController::makePanel(const QRectF& frame)
{
    auto* panel = new WorkspacePanel(frame.toRect(), m_overlay);
    panel->setObjectName(QStringLiteral("WorkspacePanel"));
    panel->setMinimumSize(WorkspacePlacement::minimumSize().toSize());
    panel->setResizable(true);
    // The rows' ages follow the view model's clock.
    WorkspaceViewModel* model = &m_viewModel;
    auto* view = new WorkspaceView(m_viewModel, [model] { return model->now(); }, m_desktop);
    m_view = view;
    auto* root = new WorkspaceRoot(m_appearance, view, m_desktop);
    auto* hosting = new DroppableHostingView(root);
    QPointer<WorkspaceWindowController> self(this);
    QPointer<WorkspaceAppearance> appearance(m_appearance);
    hosting->onTargeted = [appearance](bool entered) {
        if (appearance)
            appearance->setDropTarget(entered);
    };
    hosting->onDrop = [self](DroppedPayload payload) -> QCoro::Task<> {
        if (self)
            co_await self->handleDrop(std::move(payload));
    };
    m_hosting = hosting;
    QPointer<DroppableHostingView> weakHosting(hosting);
    m_viewModel.isDropPending = [weakHosting] { return weakHosting && weakHosting->pendingDropCount() > 0; };
    panel->setContentView(hosting);
    panel->keyHandler = [self](QKeyEvent* event) { return self ? self->handlePanelKey(event) : false; };
    // Tab goes through the panel's places in the order they are drawn.
    QPointer<WorkspaceView> weakView(view);
    panel->focusStepper = [weakView](bool next) { return weakView && weakView->stepFocus(next); };
    panel->installEventFilter(new FrameWatcher(this, panel));
    m_panel = panel;
    return panel;
}

QCoro::Task<> WorkspaceWindowController::handleDrop(DroppedPayload payload)
{
    QPointer<WorkspaceWindowController> self(this);
    QPointer<WorkspaceViewModel> model(&m_viewModel);
    if (m_viewModel.store().loadError())
        co_return;
    const QStringList files = co_await WorkspaceActions::importDropped(m_viewModel, std::move(payload));
    if (!self || !model || files.isEmpty())
        co_return;
    // The shelf lets the files go only once the notes holding them are on disk.
    if (model->store().flushNow() && self->onDropped)
        self->onDropped(files);
}

bool WorkspaceWindowController::handlePanelKey(QKeyEvent* event)
{
    WorkspaceKeyMap::State state;
    switch (m_viewModel.focus()) {
    case WorkspaceViewModel::Focus::composer: state.focus = WorkspaceKeyMap::Focus::composer; break;
    case WorkspaceViewModel::Focus::search: state.focus = WorkspaceKeyMap::Focus::search; break;
    case WorkspaceViewModel::Focus::list: state.focus = WorkspaceKeyMap::Focus::list; break;
    // A button of the panel: only the panel's own Ctrl keys, as in the composer.
    case WorkspaceViewModel::Focus::controls: state.focus = WorkspaceKeyMap::Focus::composer; break;
    }
    state.canSend = WorkspaceActions::sendText(m_viewModel).has_value() &&
                    !WorkspaceActions::sendItems(m_viewModel).isEmpty();
    state.selectedCount = int(m_viewModel.resolvedSelection().size());
    const std::optional<QUuid> anchor = m_viewModel.anchor();
    state.hasAnchor = anchor.has_value();
    if (anchor) {
        const NoteList visible = m_viewModel.visibleNotes();
        state.anchorIsLastVisible = !visible.isEmpty() && visible.last().id == *anchor;
        state.anchorIsFirstVisible = !visible.isEmpty() && visible.first().id == *anchor;
    }
    state.placesAbove = m_view && m_view->list()->hasPlaces();
    const WorkspaceKeyMap::Decision decision = WorkspaceKeyMap::decide(WorkspaceKeyMap::keyFrom(*event), state);
    if (decision.handled)
        runKey(decision);
    return decision.handled;
}

void WorkspaceWindowController::runKey(const WorkspaceKeyMap::Decision& decision)
{
    using WorkspaceKeyMap::Action;
    WorkspaceViewModel& vm = m_viewModel;
    switch (decision.action) {
    case Action::none: return;
    case Action::escape: vm.handleEscape(); return;
    case Action::redo: vm.store().redo(); return;
    case Action::undo: vm.store().undo(); return;
    case Action::copyList: WorkspaceActions::copySelection(vm, true); return;
    case Action::copyPlain: WorkspaceActions::copySelection(vm, false); return;
    case Action::copyFiles: WorkspaceActions::copyFiles(vm); return;
    case Action::merge: vm.mergeSelection(); return;
    case Action::send: WorkspaceActions::send(vm); return;
    case Action::hide: hide(); return;
    case Action::focusSearch: vm.setFocus(WorkspaceViewModel::Focus::search); return;
    case Action::openOptions:
        if (m_view)
            m_view->openOptionsMenu();
        return;
    case Action::selectAll: vm.selectAll(); return;
    case Action::moveNotesUp: vm.moveSelectedNotes(true); return;
    case Action::moveNotesDown: vm.moveSelectedNotes(false); return;
    case Action::beginEditing: {
        const NoteSelection ids = vm.resolvedSelection();
        if (ids.size() == 1)
            vm.beginEditing(*ids.begin());
        return;
    }
    case Action::toggleDone: vm.toggleDone(); return;
    case Action::deleteSelection: vm.deleteSelection(); return;
    case Action::toggleExpanded:
        if (const std::optional<QUuid> anchor = vm.anchor())
            vm.toggleExpanded(*anchor);
        return;
    case Action::moveSelectionUp: vm.moveSelection(false, decision.extend); return;
    case Action::moveSelectionDown: vm.moveSelection(true, decision.extend); return;
    case Action::leaveListDown:
        vm.setSelection({});
        vm.setAnchor(std::nullopt);
        vm.setFocus(WorkspaceViewModel::Focus::composer);
        return;
    case Action::leaveListUp:
        vm.setSelection({});
        vm.setAnchor(std::nullopt);
        vm.setFocus(WorkspaceViewModel::Focus::list);
        if (m_view)
            m_view->list()->focusPlace(WorkspaceList::PlaceChoice::last);
        return;
    }
}

#include "moc_WorkspaceWindowController.cpp"
