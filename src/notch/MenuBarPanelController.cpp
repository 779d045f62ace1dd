#include "notch/MenuBarPanelController.h"

#include "notch/MenuBarPanelModel.h"
#include "notch/MenuBarPanelView.h"
#include "platform/OverlayWindows.h"
#include "ui/WindowShape.h"
#include "platform/Timers.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

constexpr double gap = 6;
constexpr double margin = 8;

} // namespace

QPoint menuBarPanelOrigin(const QRect& icon, const QSize& size, const std::optional<QRect>& visibleFrame)
{
    const double w = size.width();
    const double h = size.height();
    double x = icon.x() + icon.width() / 2.0 - w / 2;
    double y = icon.y() + icon.height() + gap;
    if (visibleFrame) {
        const QRect& v = *visibleFrame;
        x = std::max(x, v.x() + margin);
        x = std::min(x, v.x() + v.width() - w - margin);
        const double above = icon.y() - gap - h;
        if (y + h > v.y() + v.height() && above >= v.y())
            y = above;
    }
    return {static_cast<int>(std::round(x)), static_cast<int>(std::round(y))};
}

// The panel's window: frameless, above the others, on every desktop; it takes
// the focus so Escape and the panel's controls work.
class MenuBarPanelController::Window : public QWidget {
public:
    std::function<void()> onEscape;

    Window()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
    {
        setObjectName(QStringLiteral("MenuBarPanel"));
        setWindowTitle(QStringLiteral("Tallyvane"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (onEscape)
                onEscape();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

MenuBarPanelController::MenuBarPanelController(MenuBarPanelModel& model, Environment environment, QObject* parent)
    : QObject(parent), m_model(model), m_overlay(environment.overlay), m_timers(environment.timers), m_clock(environment.clock),
      m_desktop(environment.desktopSettings),
      m_screenAt(std::move(environment.screenAt)), m_pointer(std::move(environment.pointer))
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
}

MenuBarPanelController::~MenuBarPanelController() = default;

QWidget* MenuBarPanelController::panel() const
{
    return m_panel.get();
}

MenuBarPanelView* MenuBarPanelController::view() const
{
    return m_panel ? m_panel->findChild<MenuBarPanelView*>() : nullptr;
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
    if (MenuBarPanelView* old = view()) {
        m_panel->layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    auto* content = new MenuBarPanelView(m_model, m_clock, m_desktop, m_panel.get());
    m_panel->layout()->addWidget(content);
    connect(content, &MenuBarPanelView::contentResized, this, &MenuBarPanelController::fitToContent);
    fitToContent();

    m_orderOut.reset();
    m_panel->setWindowOpacity(0);
    m_panel->winId();
    m_overlay.prepare(m_panel->windowHandle());
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_fade->stop();
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(static_cast<int>(fadeIn.count()));
    m_fade->start();
    m_isShowing = true;
}

void MenuBarPanelController::fitToContent()
{
    if (!m_panel)
        return;
    m_panel->adjustSize();
    const QSize size = m_panel->sizeHint();
    QScreen* screen = nullptr;
    if (m_screenAt) {
        screen = m_screenAt(m_icon.center());
    } else {
        screen = QGuiApplication::screenAt(m_icon.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
    }
    const std::optional<QRect> visible = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    m_panel->setGeometry(QRect(menuBarPanelOrigin(m_icon, size, visible), size));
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
