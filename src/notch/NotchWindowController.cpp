#include "notch/NotchWindowController.h"

#include "core/Log.h"
#include "notch/NotchContextMenu.h"
#include "notch/NotchHostingViews.h"
#include "ui/NotchLayout.h"
#include "notch/NotchPanel.h"
#include "notch/NotchScreens.h"
#include "notch/NotchViewModel.h"
#include "platform/Clock.h"
#include "platform/OverlayWindows.h"
#include "platform/PointerMotion.h"
#include "platform/Timers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantAnimation>

namespace {

QString describe(const QRect& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

NotchWindowController::NotchWindowController(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_model(new NotchViewModel(m_services.clock.now(), this)),
      m_contextMenu(new NotchContextMenu(*this))
{
    // The pointer and the drag run inside this controller and go with it, so their calls back
    // need no guard.
    m_pointer = std::make_unique<NotchPointer>(NotchPointer::Host{
        *m_model,
        m_services.timers,
        [this] { return panelGeometry(); },
        m_services.pointer,
        [this](bool open) {
            if (onShelfOpen)
                onShelfOpen(open);
        },
        [this] { return bool(onOpenNotes); }});
    m_dragDrop = std::make_unique<NotchDragDrop>(NotchDragDrop::Host{
        *m_model,
        m_services.timers,
        [this] { return panelGeometry(); },
        [this] { return m_pointer->position(); },
        [this] { m_pointer->updateHitRegions(); },
        [this] { m_pointer->cancelFold(); },
        [this] { m_pointer->moved(); },
        [this](bool open) {
            // After the answer to the drag's position: showing the shelf takes a while, and
            // the drag source waits for the answer before it sends the next position.
            QMetaObject::invokeMethod(
                this,
                [this, open] {
                    if (onShelfOpen)
                        onShelfOpen(open);
                },
                Qt::QueuedConnection);
        },
        [this](const QString& providerID) {
            return dropDestinationProvider ? dropDestinationProvider(providerID) : std::nullopt;
        },
        [this](const QMimeData* data) { return onDropOnShelf && onDropOnShelf(data); },
        [this](const ProviderSnapshot& snapshot, const QMimeData* data) {
            return onDropOnRing && onDropOnRing(snapshot, data);
        },
        [this](const ProviderSnapshot& snapshot, const AgentSession& session, const QMimeData* data) {
            return onDropOnThread && onDropOnThread(snapshot, session, data);
        }});
}

NotchWindowController::~NotchWindowController()
{
    // Pending work must not outlive what it works on.
    if (m_services.pointerMotion)
        m_services.pointerMotion->disarm();
    m_cursorTimer.reset();
    m_clockTimer.reset();
    m_pointer->cancelHoverClear();
    m_pointer->cancelFold();
    m_momentWork.reset();
    m_edgeWork.reset();
    m_reopenWork.reset();
    delete m_panel.data();
}

NotchPanel* NotchWindowController::panel() const { return m_panel; }
NotchHostingView* NotchWindowController::hostingView() const { return m_hostingView; }
NotchContainerView* NotchWindowController::containerView() const { return m_containerView; }

QList<QScreen*> NotchWindowController::screens() const
{
    return m_services.screens ? m_services.screens() : QGuiApplication::screens();
}

QScreen* NotchWindowController::preferred() const
{
    const QList<QScreen*> all = screens();
    // With one screen there is nothing to follow: the pointer tick does not ask the display
    // server for the active window's frame three times a second for nothing.
    if (all.size() <= 1)
        return all.isEmpty() ? nullptr : all.first();
    return preferredScreen(all, m_services.overlay.activeWindowFrame());
}

QScreen* NotchWindowController::anchorScreen() const
{
    if (m_panel && m_panel->screen())
        return m_panel->screen();
    return preferred();
}

NotchPanelGeometry NotchWindowController::panelGeometry() const
{
    if (m_panel)
        return NotchPanelGeometry(*m_model, QSizeF(m_panel->size()) / m_model->displayScale());
    return NotchPanelGeometry(*m_model);
}

QMenu* NotchWindowController::makeContextMenu()
{
    return m_contextMenu->make();
}

void NotchWindowController::start()
{
    if (m_isObserving)
        return;
    m_isObserving = true;
    layoutPanel();
    if (m_panel)
        m_panel->orderFront();
    startCursorTimer();
    startClockTimer();

    const auto relayout = [this] { layoutPanel(); };
    m_subscriptions.append(connect(qGuiApp, &QGuiApplication::screenAdded, this, relayout));
    m_subscriptions.append(connect(qGuiApp, &QGuiApplication::screenRemoved, this, relayout));
    m_subscriptions.append(connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, relayout));
    for (QScreen* screen : QGuiApplication::screens()) {
        m_subscriptions.append(connect(screen, &QScreen::geometryChanged, this, relayout));
        m_subscriptions.append(connect(screen, &QScreen::availableGeometryChanged, this, relayout));
    }
    m_subscriptions.append(
        connect(m_model, &NotchViewModel::hoveredIndexChanged, this, [this] { m_pointer->updateHitRegions(); }));
    m_lastCount = int(m_model->snapshots().size());
    m_subscriptions.append(connect(m_model, &NotchViewModel::snapshotsChanged, this, [this] {
        const int count = int(m_model->snapshots().size());
        if (count == m_lastCount)
            return;
        m_lastCount = count;
        layoutPanel(count);
    }));
    m_subscriptions.append(connect(m_model, &NotchViewModel::snapshotsChanged, this, [this] { m_dragDrop->targetMayHaveMoved(); }));
    // A compositor that starts or stops under the running notch: the window's shape follows
    // (its WindowShape), the areas that take the pointer are given again over the new shape,
    // and the pointer is looked at afresh.
    m_subscriptions.append(connect(&m_services.overlay, &platform::OverlayWindows::compositingChanged, this, [this] {
        m_pointer->updateHitRegions();
        if (m_panel)
            m_panel->update();
        wakeCursorTimer();
    }));
    // The notch opening, a moment or another screen wakes a resting pointer tick.
    const auto wake = [this] { wakeCursorTimer(); };
    m_subscriptions.append(connect(m_model, &NotchViewModel::isExpandedChanged, this, wake));
    m_subscriptions.append(connect(m_model, &NotchViewModel::momentChanged, this, wake));
    m_subscriptions.append(connect(qGuiApp, &QGuiApplication::screenAdded, this, wake));
}

void NotchWindowController::stop()
{
    m_isObserving = false;
    for (const QMetaObject::Connection& subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
    if (m_panel)
        m_panel->orderOut();
    m_pointer->setPointing(false);
    m_pointer->cancelFold();
    if (m_services.pointerMotion)
        m_services.pointerMotion->disarm();
    m_cursorTimer.reset();
    m_clockTimer.reset();
}

void NotchWindowController::startCursorTimer()
{
    // The pointer is polled besides the panel's own pointer events: the
    // notch follows the active window's screen and keeps its hover state
    // right while the pointer stands still and the notch changes under it.
    // Without a compositor the folded window is cut to the tab it draws, and
    // only the tick sees the pointer on the rest of the notch's hit area.
    if (m_services.pointerMotion)
        m_services.pointerMotion->disarm();
    m_cursorTimer = m_services.timers.repeating(cursorInterval, [this] {
        cursorTick();
        restCursorTimer();
    });
}

void NotchWindowController::wakeCursorTimer()
{
    if (!m_isObserving || m_cursorTimer)
        return;
    startCursorTimer();
}

void NotchWindowController::restCursorTimer()
{
    if (!m_services.pointerMotion || !m_cursorTimer || !m_panel || m_model->isExpanded() || m_model->moment()
        || screens().size() > 1)
        return;
    QPointer<NotchWindowController> self(this);
    const bool armed = m_services.pointerMotion->arm([self] {
        if (!self || !self->m_isObserving)
            return;
        self->m_pointer->moved();
        self->wakeCursorTimer();
    });
    if (armed)
        m_cursorTimer.reset();
}

void NotchWindowController::startClockTimer()
{
    m_clockTimer = m_services.timers.repeating(clockInterval, [this] { m_model->setNow(m_services.clock.now()); });
}

void NotchWindowController::cursorTick()
{
    if (QScreen* screen = preferred()) {
        if (!m_lastVisibleFrame || *m_lastVisibleFrame != screen->availableGeometry())
            layoutPanel();
    }
    m_pointer->moved();
}

void NotchWindowController::layoutPanel(std::optional<int> count)
{
    QScreen* screen = preferred();
    if (!screen)
        return;
    applyScreenMetrics(screen, *m_model);
    const int n = count.value_or(int(m_model->snapshots().size()));
    const double scale = m_model->displayScale(n);
    const QSizeF size = m_model->panelSize(n) * scale;
    const QRect frame = panelFrame(screen->geometry(), screen->availableGeometry(), hardwareNotch(screen).has_value(),
                                   m_model->edge(), size, m_model->emptyEndRoom(n) * scale);
    m_lastVisibleFrame = screen->availableGeometry();
    if (m_panel) {
        m_panel->setGeometry(frame);
        m_panel->update();
    } else {
        createPanel(frame);
    }
    qCDebug(Log::usage).noquote() << QStringLiteral("panel %1 on screen %2").arg(describe(frame), describe(screen->geometry()));
    m_pointer->updateHitRegions();
    // The notch may have moved or grown under a pointer that stands still.
    wakeCursorTimer();
    if (onRelocated)
        onRelocated();
}

void NotchWindowController::createPanel(const QRect& frame)
{
    auto* panel = new NotchPanel(frame, m_services.overlay);
    auto* hosting = new NotchHostingView(m_model, m_services.clock, m_services.timers, m_services.desktopSettings);
    QPointer<NotchWindowController> self(this);
    panel->contextMenuProvider = [self]() -> QMenu* { return self ? self->makeContextMenu() : nullptr; };
    panel->onClick = [self] {
        if (!self)
            return false;
        return self->handleClick(self->m_panel ? self->m_pointer->position() : QPointF(0, 0));
    };
    panel->onPointerMoved = [self] {
        if (self)
            self->m_pointer->moved();
    };
    auto* container = new NotchContainerView(QRect(0, 0, frame.width(), frame.height()));
    container->setHostingView(hosting);
    container->canRead = [self](const QMimeData* data) { return self && self->canReadDrag && self->canReadDrag(data); };
    container->onDrag = [self](NotchContainerView::DragPhase phase, QPointF point) {
        return self
            && self->m_dragDrop->handleDrag(NotchDragDrop::Phase(int(phase)), point / self->m_model->displayScale());
    };
    container->onDrop = [self](QPointF point, const QMimeData* data) {
        return self && self->m_dragDrop->handleDrop(data, point / self->m_model->displayScale());
    };
    panel->setContentView(container);
    m_panel = panel;
    m_hostingView = hosting;
    m_containerView = container;
    m_pointer->attach(panel, hosting, container);
    // No hit regions yet: the panel takes no pointer input until they exist.
    panel->setInputRects({});
    panel->orderFront();
}

void NotchWindowController::applyEdge(NotchEdge edge)
{
    if (m_model->edge() == edge)
        return;
    if (!m_panel) {
        m_model->setEdge(edge);
        layoutPanel();
        return;
    }
    const bool wasExpanded = m_model->isExpanded();
    if (m_model->hoveredIndex())
        m_model->setHoveredIndex(std::nullopt);
    m_pointer->setPointing(false);
    const int token = ++m_edgeChange;
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (m_panel)
                m_panel->setWindowOpacity(value.toDouble());
        });
    }
    m_fade->stop();
    m_fade->setDuration(int(edgeFade.count()));
    m_fade->setStartValue(m_panel->windowOpacity());
    m_fade->setEndValue(0.0);
    m_fade->start();
    m_edgeWork = m_services.timers.singleShot(edgeFade, [this, token, edge, wasExpanded] {
        finishEdgeChange(token, edge, wasExpanded);
    });
}

void NotchWindowController::finishEdgeChange(int token, NotchEdge edge, bool wasExpanded)
{
    if (!m_panel || m_edgeChange != token)
        return;
    m_model->setEdge(edge);
    m_model->setIsExpanded(false);
    layoutPanel();
    m_pointer->updateHitRegions();
    if (m_fade)
        m_fade->stop();
    m_panel->setWindowOpacity(1.0);
    if (wasExpanded) {
        m_reopenWork = m_services.timers.singleShot(reopenDelay, [this, token] {
            if (m_edgeChange != token)
                return;
            m_model->setIsExpanded(true);
            m_pointer->updateHitRegions();
        });
    }
}

std::optional<NotesAnchor> NotchWindowController::anchorAt(double along) const
{
    QScreen* screen = anchorScreen();
    if (!screen)
        return std::nullopt;
    const QPointF point = panelGeometry().point(along, m_model->cardBase()) * m_model->displayScale();
    return NotesAnchor{m_model->edge(), QPointF(m_panel->geometry().topLeft()) + point, screen};
}

void NotchWindowController::raisePanel()
{
    if (m_panel && m_panel->isVisible())
        m_panel->orderFront();
}

std::optional<NotesAnchor> NotchWindowController::ringAnchor(const QString& providerID) const
{
    if (!m_panel)
        return std::nullopt;
    const QList<ProviderSnapshot>& snapshots = m_model->snapshots();
    for (int i = 0; i < snapshots.size(); ++i) {
        if (snapshots.at(i).id == providerID)
            return anchorAt(m_model->ringCenter(i));
    }
    return std::nullopt;
}

std::optional<NotesAnchor> NotchWindowController::shelfAnchor() const
{
    if (!m_panel)
        return std::nullopt;
    const QList<QPointF> points = m_model->shelfHitPoints();
    if (points.isEmpty())
        return std::nullopt;
    return anchorAt(points.last().x());
}

std::optional<NotchWindowController::Geometry> NotchWindowController::notchGeometry() const
{
    if (!m_panel)
        return std::nullopt;
    QScreen* screen = anchorScreen();
    if (!screen)
        return std::nullopt;
    const NotchPanelGeometry geometry = panelGeometry();
    const NotchPanelGeometry::Context context = geometry.panelContext();
    const double depth = NotchLayout::stripDepth(context.edge) +
                         (m_model->hardwareNotch() ? m_model->hardwareNotch()->height : 0);
    const QRectF rect = panelRect(context.edge, context.size, geometry.margin(),
                                  m_model->stripLength(int(m_model->snapshots().size())), 0, depth);
    const double scale = m_model->displayScale();
    const QRectF shown(rect.topLeft() * scale, rect.size() * scale);
    return Geometry{m_model->edge(), shown.translated(m_panel->geometry().topLeft()), screen};
}

bool NotchWindowController::handleClick(QPointF p)
{
    if (m_model->moment()) {
        endMoment();
        return true;
    }
    if (!m_panel || !m_model->isExpanded()) {
        m_pointer->setInside(true);
        return true;
    }
    const NotchPanelGeometry geometry = panelGeometry();
    if (geometry.badgeContains(m_model->orbHitPoints(), p)) {
        if (onOpenSettings)
            onOpenSettings();
        return true;
    }
    const QList<ProviderSnapshot>& snapshots = m_model->snapshots();
    if (geometry.notchRect().contains(p)) {
        const std::optional<int> i = geometry.ringIndex(alongCoordinate(m_model->edge(), p));
        if (i && *i < snapshots.size()) {
            const ProviderSnapshot s = snapshots.at(*i);
            if (onRingClicked && onRingClicked(s))
                return true;
            if (s.status.kind == ProviderStatus::Kind::AccessDenied) {
                if (onReauthorizeProvider)
                    onReauthorizeProvider(s.id);
            } else if (s.status.kind == ProviderStatus::Kind::NeedsAuth && s.canSignInByClick) {
                if (onSignInProvider)
                    onSignInProvider(s.id);
            } else if (onRefreshProvider) {
                onRefreshProvider(s.id);
            }
            return true;
        }
    }
    if (const std::optional<int> hovered = m_model->hoveredIndex()) {
        if (const std::optional<QPointF> local = geometry.cardPoint(*hovered, p)) {
            const std::optional<QRectF> row = m_model->cardMetrics(*hovered).notesRow;
            if (row && row->contains(*local) && onOpenNotes && *hovered < snapshots.size())
                onOpenNotes(snapshots.at(*hovered));
            return true;
        }
    }
    togglePinned();
    return true;
}

void NotchWindowController::flash(const NotchMoment& moment, std::optional<std::chrono::milliseconds> dwell)
{
    m_momentWork.reset();
    m_pointer->cancelFold();
    m_pointer->cancelHoverClear();
    m_pointer->setPointing(false);
    m_model->setHoveredIndex(std::nullopt);
    m_model->setMoment(moment);
    if (!m_model->isExpanded())
        m_model->setIsExpanded(true);
    m_pointer->updateHitRegions();
    m_momentWork = m_services.timers.singleShot(dwell.value_or(momentDwell), [this] { endMoment(); });
}

void NotchWindowController::endMoment()
{
    m_momentWork.reset();
    if (!m_model->moment())
        return;
    const bool inside = m_panel && m_pointer->liveRegionContains(m_pointer->position());
    m_model->setMoment(std::nullopt);
    if (!inside)
        m_pointer->setInside(false);
    m_pointer->updateHitRegions();
}

void NotchWindowController::togglePinned()
{
    if (m_model->isAlwaysOn())
        return;
    m_model->setIsPinned(!m_model->isPinned());
    if (m_model->isPinned()) {
        m_pointer->cancelFold();
        if (!m_model->isExpanded())
            m_model->setIsExpanded(true);
    }
    m_pointer->updateHitRegions();
}

void NotchWindowController::applyVisibility(NotchVisibility visibility)
{
    switch (visibility) {
    case NotchVisibility::AlwaysShow:
        if (m_panel)
            m_panel->orderFront();
        m_model->setIsAlwaysOn(true);
        m_model->setIsPinned(false);
        m_pointer->cancelFold();
        m_model->setIsExpanded(true);
        break;
    case NotchVisibility::OnHover:
        if (m_panel)
            m_panel->orderFront();
        m_model->setIsAlwaysOn(false);
        m_model->setIsPinned(false);
        m_model->setIsExpanded(false);
        m_model->setHoveredIndex(std::nullopt);
        break;
    case NotchVisibility::Hidden:
        m_model->setIsAlwaysOn(false);
        m_model->setIsPinned(false);
        m_model->setIsExpanded(false);
        m_model->setHoveredIndex(std::nullopt);
        if (m_panel)
            m_panel->orderOut();
        break;
    }
    m_pointer->setPointing(false);
    m_pointer->updateHitRegions();
}

void NotchWindowController::hold(const QString& reason, bool on)
{
    if (on)
        m_holds.insert(reason);
    else
        m_holds.remove(reason);
    updateHeld(!m_holds.isEmpty());
}

void NotchWindowController::updateHeld(bool docked)
{
    if (docked == m_model->isDocked())
        return;
    m_model->setIsDocked(docked);
    if (docked) {
        m_pointer->cancelFold();
        m_model->setHoveredIndex(std::nullopt);
        m_model->setIsExpanded(true);
    } else if (m_panel && !m_pointer->liveRegionContains(m_pointer->position())) {
        m_pointer->setInside(false);
    }
    m_pointer->updateHitRegions();
}

#include "moc_NotchWindowController.cpp"
