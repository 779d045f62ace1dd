#include "shelf/ShelfWindowController.h"

#include "ui/TailedPlacement.h"
#include "platform/OverlayWindows.h"
#include "shelfstore/DroppableHostingView.h"
#include "shelf/ShelfViewModel.h"
#include "workspace/WorkspacePanel.h"

#include <QCursor>
#include <QScreen>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>

namespace {

// A coroutine of its own (not a lambda's), so nothing it uses lives in a closure that may go.
QCoro::Task<> deliverDrop(QPointer<ShelfWindowController> controller, DroppedPayload payload)
{
    if (!controller || !controller->onDrop)
        co_return;
    const auto handler = controller->onDrop;
    co_await handler(std::move(payload));
}

} // namespace

ShelfWindowController::ShelfWindowController(ShelfViewModel& viewModel, Services services, QObject* parent)
    : QObject(parent),
      m_viewModel(viewModel),
      m_services(std::move(services)),
      m_presence(m_services.timers,
                 {[this] { return show(); }, [this] { hide(); },
                  [this] { return m_panel ? m_panel->geometry() : QRect(); },
                  [this] { return m_services.pointer ? m_services.pointer() : QCursor::pos(); }})
{
    QPointer<ShelfWindowController> self(this);
    m_viewModel.onClose = [self] {
        if (self)
            self->close();
    };
}

ShelfWindowController::~ShelfWindowController()
{
    delete m_panel.data();
}

void ShelfWindowController::setAppearance(const ShelfView::Appearance& appearance, const AnimationCurve& curve)
{
    m_appearance = appearance;
    if (m_view)
        m_view->setAppearance(appearance, curve);
}

bool ShelfWindowController::show()
{
    const std::optional<NotesAnchor> anchor = anchorFor ? anchorFor() : std::nullopt;
    if (!anchor || !anchor->screen)
        return false;
    // Placed anew on every show, so the panel follows the badge when the notch moved.
    const QRectF frame = placeTailedPanel(anchor->edge, QRectF(anchor->screen->availableGeometry()), anchor->tip,
                                          QSizeF(preferredWidth, preferredHeight), QSizeF(0, 0));
    const QRect pixels(int(frame.x()), int(frame.y()), int(std::ceil(frame.width())), int(std::ceil(frame.height())));
    if (!m_panel)
        makePanel(pixels);
    m_panel->setGeometry(pixels);

    ShelfView::Appearance next = m_appearance;
    next.edge = anchor->edge;
    next.tail = tailFor(anchor->edge, QRectF(pixels), anchor->tip);
    next.isShown = false;
    setAppearance(next);
    if (onVisibilityChange)
        onVisibilityChange(true);
    m_panel->setWindowOpacity(0);
    // Without a compositor the panel shows only where the card and its tail paint.
    m_panel->orderFront();
    next.isShown = true;
    setAppearance(next, AnimationCurve::spring(0.42, 0.78));
    fadeTo(1, fadeInMs);
    return true;
}

void ShelfWindowController::hide()
{
    if (!m_panel)
        return;
    ShelfView::Appearance next = m_appearance;
    next.isShown = false;
    setAppearance(next, AnimationCurve::spring(0.42, 0.78));
    fadeTo(0, fadeOutMs);
    if (onVisibilityChange)
        onVisibilityChange(false);
}

void ShelfWindowController::fadeTo(double opacity, int ms)
{
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (m_panel)
                m_panel->setWindowOpacity(value.toDouble());
        });
        connect(m_fade, &QVariantAnimation::finished, this, [this] {
            // A show during the fade-out keeps the panel.
            if (m_panel && !m_presence.isShowing())
                m_panel->orderOut();
        });
    }
    m_fade->stop();
    m_fade->setStartValue(m_panel->windowOpacity());
    m_fade->setEndValue(opacity);
    m_fade->setDuration(ms);
    m_fade->start();
}

void ShelfWindowController::makePanel(const QRect& frame)
{
    auto* panel = new WorkspacePanel(frame, m_services.overlay);
    m_view = new ShelfView(m_viewModel, m_services.desktopSettings);
    m_view->setAppearance(m_appearance);
    QPointer<ShelfWindowController> self(this);
    m_view->onOpenFolder = [self](const QString& folder) {
        if (self && self->onOpenFolder)
            self->onOpenFolder(folder);
    };
    m_hosting = new DroppableHostingView(m_view);
    m_hosting->onTargeted = [self](bool targeted) {
        if (!self)
            return;
        ShelfView::Appearance next = self->m_appearance;
        next.isDropTarget = targeted;
        self->setAppearance(next);
        self->setHold(ShelfPresence::kDrag, targeted);
    };
    m_hosting->onDrop = [self](DroppedPayload payload) { return deliverDrop(self, std::move(payload)); };
    panel->setContentView(m_hosting);
    m_panel = panel;
}

#include "moc_ShelfWindowController.cpp"
