#include "tray/MenuBarPanelController.h"

#include "tray/MenuBarPanelModel.h"
#include "tray/MenuBarPanelView.h"
#include "platform/OverlayWindows.h"
#include "ui/Palette.h"
#include "ui/WindowShape.h"
#include "platform/Timers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVariantAnimation>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

constexpr double gap = 6;
constexpr double margin = 8;

} // namespace

QRect menuBarPanelFrame(const QRect& icon, const QSize& size, const std::optional<QRect>& visibleFrame)
{
    const double w = size.width();
    double h = size.height();
    double x = icon.x() + icon.width() / 2.0 - w / 2;
    double y = icon.y() + icon.height() + gap;
    if (visibleFrame) {
        const QRect& v = *visibleFrame;
        x = std::max(x, v.x() + margin);
        x = std::min(x, v.x() + v.width() - w - margin);
        const double bottom = v.y() + v.height();
        const double above = icon.y() - gap - h;
        if (y + h > bottom) {
            if (above >= v.y()) {
                y = above;
            } else {
                // Fits on neither side: the side with more room, the content scrolling in it.
                const double roomBelow = bottom - margin - y;
                const double roomAbove = icon.y() - gap - (v.y() + margin);
                h = std::max(1.0, std::max(roomBelow, roomAbove));
                if (roomAbove > roomBelow)
                    y = icon.y() - gap - h;
            }
        }
    }
    return {static_cast<int>(std::round(x)), static_cast<int>(std::round(y)), size.width(),
            static_cast<int>(std::floor(h))};
}

// The panel's window: frameless, above the others, on every desktop; it takes
// the keyboard so Escape and the panel's controls work, but is no stop of its own:
// Tab goes from control to control, each ringed while it has the focus. It draws the panel's
// rounded frame and shows the view in a scroll area, with a thin bar of its
// own over the right padding when the view is taller than the window.
class MenuBarPanelController::Window : public QWidget {
public:
    std::function<void()> onEscape;
    QScrollArea* area = nullptr;
    QScrollBar* bar = nullptr;

    Window()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    {
        setObjectName(QStringLiteral("MenuBarPanel"));
        setWindowTitle(QStringLiteral("Tallyvane"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        area = new QScrollArea(this);
        area->setFrameShape(QFrame::NoFrame);
        area->setFocusPolicy(Qt::NoFocus);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setAutoFillBackground(false);
        area->viewport()->setAutoFillBackground(false);
        bar = new QScrollBar(Qt::Vertical, this);
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                                          "QScrollBar::handle:vertical { background: %1; border-radius: 3px; "
                                          "min-height: 24px; }"
                                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical "
                                          "{ height: 0; border: none; }"
                                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical "
                                          "{ background: transparent; }")
                               .arg(Palette::grey48().name()));
        bar->hide();
        QScrollBar* inner = area->verticalScrollBar();
        connect(inner, &QScrollBar::rangeChanged, bar, [this, inner](int low, int high) {
            bar->setRange(low, high);
            bar->setPageStep(inner->pageStep());
        });
        connect(inner, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
        connect(bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    }

    // The view is taller than the window: the bar shows, and one pixel at the top and
    // bottom keeps the frame's edge clear of the content scrolling under it.
    void setScrolling(bool scrolling)
    {
        m_scrolling = scrolling;
        bar->setVisible(scrolling);
        if (!scrolling)
            area->verticalScrollBar()->setValue(0);
        place();
    }

private:
    bool m_scrolling = false;

    void place()
    {
        const int edge = m_scrolling ? 1 : 0;
        area->setGeometry(rect().adjusted(0, edge, 0, -edge));
        constexpr int inset = 18;
        bar->setGeometry(width() - 6 - 5, inset, 6, std::max(0, height() - 2 * inset));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        MenuBarPanelView::paintFrame(painter, QRectF(rect()));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (onEscape)
                onEscape();
            event->accept();
            return;
        }
        // Return and Enter press the button that has the focus, as Space does.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled()) {
                button->click();
                event->accept();
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }
};

MenuBarPanelController::MenuBarPanelController(MenuBarPanelModel& model, Environment environment, QObject* parent)
    : QObject(parent), m_model(model), m_overlay(environment.overlay), m_timers(environment.timers), m_clock(environment.clock),
      m_desktop(environment.desktopSettings),
      m_visibleFrameAt(std::move(environment.visibleFrameAt)), m_pointer(std::move(environment.pointer))
{
    QPointer<MenuBarPanelController> self(this);
    m_model.onDismiss = [self] {
        if (self)
            self->dismiss();
    };
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            applicationActiveChanged(state == Qt::ApplicationActive);
        });
    }
    // The control that takes the focus, by Tab or otherwise, is scrolled into view.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_revealFocus = connect(app, &QApplication::focusChanged, this,
                                [this](QWidget*, QWidget* now) { revealFocus(now); });
}

MenuBarPanelController::~MenuBarPanelController()
{
    disconnect(m_revealFocus);
}

QWidget* MenuBarPanelController::panel() const
{
    return m_panel.get();
}

MenuBarPanelView* MenuBarPanelController::view() const
{
    return m_panel ? qobject_cast<MenuBarPanelView*>(m_panel->area->widget()) : nullptr;
}

QScrollArea* MenuBarPanelController::scrollArea() const
{
    return m_panel ? m_panel->area : nullptr;
}

void MenuBarPanelController::show(const QRect& icon)
{
    // A tray host that does not tell where the icon is: the pointer clicked it.
    m_icon = icon;
    if (m_icon.isEmpty()) {
        const QPoint at = m_pointer ? m_pointer() : QCursor::pos();
        m_icon = QRect(at, QSize(1, 1));
    }
    if (!m_panel) {
        m_panel = std::make_unique<Window>();
        QPointer<MenuBarPanelController> self(this);
        m_panel->onEscape = [self] {
            if (self)
                self->dismiss();
        };
        // Without a compositor the window is cut to the rounded panel it paints.
        new WindowShape(*m_panel, m_overlay);
        m_fade = new QVariantAnimation(this);
        QPointer<QWidget> window(m_panel.get());
        connect(m_fade, &QVariantAnimation::valueChanged, this, [window](const QVariant& value) {
            if (window)
                window->setWindowOpacity(value.toDouble());
        });
    }
    // A fresh view on every showing.
    if (QWidget* old = m_panel->area->takeWidget()) {
        // Kept a child of the window until it goes, so it never outlives the window.
        old->hide();
        old->setParent(m_panel.get());
        old->deleteLater();
    }
    auto* content = new MenuBarPanelView(m_model, m_clock, m_desktop);
    content->setPaintsFrame(false);
    m_panel->area->setWidget(content);
    // The scroll area fills what it hosts; the panel's frame shows through the view.
    content->setAutoFillBackground(false);
    connect(content, &MenuBarPanelView::contentResized, this, &MenuBarPanelController::fitToContent);
    fitToContent();

    m_orderOut.reset();
    m_panel->setWindowOpacity(0);
    m_panel->winId();
    m_overlay.prepare(m_panel->windowHandle());
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    // The fresh view's first control has the focus: Tab, Space and Return work at once.
    if (QWidget* first = content->firstFocus())
        first->setFocus(Qt::ActiveWindowFocusReason);
    m_fade->stop();
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(static_cast<int>(fadeIn.count()));
    m_fade->start();
    m_isShowing = true;
}

void MenuBarPanelController::revealFocus(QWidget* focused)
{
    if (!m_panel || !focused || !m_panel->area->widget() || !m_panel->area->widget()->isAncestorOf(focused))
        return;
    // The ring is drawn inside the control: the control itself, and a little of what is around it.
    m_panel->area->ensureWidgetVisible(focused, 0, 16);
}

void MenuBarPanelController::fitToContent()
{
    MenuBarPanelView* content = view();
    if (!m_panel || !content)
        return;
    content->adjustSize();
    const QSize size = content->size();
    std::optional<QRect> visible;
    if (m_visibleFrameAt) {
        visible = m_visibleFrameAt(m_icon.center());
    } else {
        QScreen* screen = QGuiApplication::screenAt(m_icon.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            visible = screen->availableGeometry();
    }
    const QRect frame = menuBarPanelFrame(m_icon, size, visible);
    m_panel->setScrolling(frame.height() < size.height());
    m_panel->setGeometry(frame);
    revealFocus(QApplication::focusWidget());
}

void MenuBarPanelController::dismiss()
{
    if (!m_isShowing)
        return;
    m_isShowing = false;
    if (!m_panel)
        return;
    m_fade->stop();
    m_fade->setStartValue(m_panel->windowOpacity());
    m_fade->setEndValue(0.0);
    m_fade->setDuration(static_cast<int>(fadeOut.count()));
    m_fade->start();
    QPointer<MenuBarPanelController> self(this);
    m_orderOut = m_timers.singleShot(fadeOut, [self] {
        if (self && !self->m_isShowing && self->m_panel)
            self->m_panel->hide();
    });
}

void MenuBarPanelController::applicationActiveChanged(bool active)
{
    if (!active)
        dismiss();
}

#include "moc_MenuBarPanelController.cpp"
