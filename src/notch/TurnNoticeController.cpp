#include "notch/TurnNoticeController.h"

#include "platform/OverlayWindows.h"
#include "platform/Timers.h"
#include "ui/WindowShape.h"

#include <QScreen>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

// The notice's window: frameless, above the others, never takes the focus,
// so a click on it acts at once without bringing the app forward.
class TurnNoticePanel : public QWidget {
public:
    TurnNoticePanel()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    {
        setObjectName(QStringLiteral("TurnNoticePanel"));
        setWindowTitle(QStringLiteral("Tallyvane"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setFocusPolicy(Qt::NoFocus);
    }
};

} // namespace

TurnNoticeController::TurnNoticeController(platform::OverlayWindows& overlay, platform::TimerSource& timers,
                                           const platform::Clock& clock, QObject* parent)
    : QObject(parent), m_overlay(overlay), m_timers(timers), m_clock(clock)
{
}

TurnNoticeController::~TurnNoticeController() = default;

QWidget* TurnNoticeController::panel() const
{
    return m_panel.get();
}

void TurnNoticeController::createPanel()
{
    m_panel = std::make_unique<TurnNoticePanel>();
    m_card = new TurnNoticeCard(m_clock, m_timers, m_panel.get());
    // Without a compositor the window is cut to the card and its tail as they paint.
    new WindowShape(*m_panel, m_overlay);
    QPointer<TurnNoticeController> self(this);
    m_card->onOpen = [self] {
        if (self)
            self->open();
    };
    m_card->onClose = [self] {
        if (self)
            self->close();
    };
    m_fade = new QVariantAnimation(this);
    QPointer<QWidget> panel(m_panel.get());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [panel](const QVariant& value) {
        if (panel)
            panel->setWindowOpacity(value.toDouble());
    });
}

void TurnNoticeController::show(const TurnNotice& notice, double duration)
{
    if (!anchorFor)
        return;
    const std::optional<NotesAnchor> anchor = anchorFor(notice.providerID);
    if (!anchor)
        return;

    const QRectF visible = anchor->screen ? QRectF(anchor->screen->availableGeometry()) : QRectF();
    const QRectF placed =
        placeTailedPanel(anchor->edge, visible, anchor->tip, TurnNoticeMetrics::contentSize(notice), QSizeF(0, 0));
    // The origin is whole already; the window takes the size rounded up.
    m_frame = QRect(static_cast<int>(placed.x()), static_cast<int>(placed.y()),
                    static_cast<int>(std::ceil(placed.width())), static_cast<int>(std::ceil(placed.height())));
    if (!m_panel)
        createPanel();
    m_current = notice;

    m_card->setNotice(notice);
    m_panel->setGeometry(m_frame);
    m_card->setGeometry(QRect(QPoint(0, 0), m_frame.size()));
    m_card->setPlacement(anchor->edge, tailFor(anchor->edge, placed, anchor->tip));
    m_card->setShown(false, false);

    if (!m_isShowing) {
        m_isShowing = true;
        if (onVisibilityChange)
            onVisibilityChange(true);
    }

    m_orderOutWork.reset();
    m_panel->setWindowOpacity(0);
    m_panel->winId();
    m_overlay.prepare(m_panel->windowHandle());
    m_panel->show();
    m_overlay.raise(m_panel->windowHandle());
    m_card->setShown(true);
    m_fade->stop();
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(static_cast<int>(fadeIn.count()));
    m_fade->start();

    QPointer<TurnNoticeController> self(this);
    m_hideWork = m_timers.singleShot(std::chrono::milliseconds(std::llround(duration * 1000)), [self] {
        if (self)
            self->hide();
    });
}

void TurnNoticeController::hide()
{
    m_hideWork.reset();
    if (!m_isShowing || !m_panel)
        return;
    m_isShowing = false;
    m_current.reset();
    m_card->setShown(false);
    m_fade->stop();
    m_fade->setStartValue(m_panel->windowOpacity());
    m_fade->setEndValue(0.0);
    m_fade->setDuration(static_cast<int>(fadeOut.count()));
    m_fade->start();
    // The window leaves the screen when the fade is over, unless a new notice came meanwhile.
    QPointer<TurnNoticeController> self(this);
    m_orderOutWork = m_timers.singleShot(fadeOut, [self] {
        if (self && !self->m_isShowing && self->m_panel)
            self->m_panel->hide();
    });
    if (onVisibilityChange)
        onVisibilityChange(false);
}

void TurnNoticeController::open()
{
    if (!m_current)
        return;
    const TurnNotice notice = *m_current;
    hide();
    if (onOpen)
        onOpen(notice);
}

#include "moc_TurnNoticeController.cpp"
