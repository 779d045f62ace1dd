#include "tray/StatusItemController.h"

#include "ledger/LedgerStore.h"
#include "ledgerviews/HistoryTexts.h"
#include "tray/MenuBarPanelController.h"
#include "tray/MenuBarTexts.h"
#include "ui/ApplicationLook.h"
#include "ui/StatusRing.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Timers.h"
#include "platform/TrayIcon.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPalette>

namespace {

constexpr double pixelRatio = 2;

} // namespace

StatusItemController::StatusItemController(Environment environment, std::function<void()> onOpenSettings,
                                           QObject* parent)
    : QObject(parent), m_tray(environment.tray), m_timers(environment.timers), m_clock(environment.clock),
      m_desktop(environment.desktopSettings), m_markColor(std::move(environment.markColor)),
      m_onOpenSettings(std::move(onOpenSettings))
{
    // The desktop turned animations off or on: the orbit stops or starts again.
    connect(&m_desktop, &platform::DesktopSettings::reduceMotionChanged, this, &StatusItemController::updateAnimation);
}

StatusItemController::~StatusItemController()
{
    m_activityTimer.reset();
    if (m_installed) {
        m_tray.setMenu(nullptr);
        m_tray.onClick = nullptr;
        m_tray.setVisible(false);
    }
}

void StatusItemController::setLedger(LedgerStore* ledger)
{
    m_ledger = ledger;
}

void StatusItemController::setPanel(MenuBarPanelController* panel)
{
    m_panel = panel;
}

void StatusItemController::install()
{
    if (m_installed)
        return;
    m_tray.setToolTip(QStringLiteral("Tallyvane"));
    QPointer<StatusItemController> self(this);
    if (m_panel) {
        // Either button opens or closes the panel.
        m_tray.setMenu(nullptr);
        m_tray.onClick = [self](platform::TrayIcon::Click click) {
            if (self && (click == platform::TrayIcon::Click::Left || click == platform::TrayIcon::Click::Right))
                self->togglePanel();
        };
    } else {
        m_menu = std::make_unique<QMenu>();
        m_menu->setToolTipsVisible(true);
        // The keys the menu shows beside its items work while it is open.
        m_menu->installEventFilter(this);
        connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItemController::rebuildMenu);
        m_tray.setMenu(m_menu.get());
        m_tray.onClick = nullptr;
    }
    m_installed = true;
    updateAnimation();
    // The icon shows once it has its image.
    m_tray.setVisible(true);
    rebuildMenu();
}

void StatusItemController::uninstall()
{
    m_activityTimer.reset();
    if (!m_installed)
        return;
    if (m_panel)
        m_panel->dismiss();
    m_tray.setVisible(false);
    m_tray.setMenu(nullptr);
    m_tray.onClick = nullptr;
    m_menu.reset();
    m_installed = false;
}

void StatusItemController::updateAnimation()
{
    m_activityTimer.reset();
    updateImage();
    const bool reduceMotion = m_desktop.reduceMotion();
    if (!m_installed || !isWorking || spaceNumber || reduceMotion)
        return;
    QPointer<StatusItemController> self(this);
    m_activityTimer = m_timers.repeating(frameInterval, [self] {
        if (self)
            self->updateImage();
    });
}

QString StatusItemController::toolTip() const
{
    return isWorking ? QString::fromUtf8("Tallyvane \xE2\x80\x94 agents working") : QStringLiteral("Tallyvane");
}

QImage StatusItemController::image() const
{
    const int pixels = static_cast<int>(imageSide * pixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, imageSide, imageSide);
    if (spaceNumber && drawSpaceNumberBadge) {
        drawSpaceNumberBadge(*spaceNumber, imageSide, rect, &painter);
    } else {
        drawBrandMark(&painter, isWorking,
                      TallyvaneBrandMark::phase(wallClockSeconds(m_clock.now()), m_desktop.reduceMotion()));
    }
    // Drawn as a mask: whatever was drawn takes the text colour of the desktop's palette.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(rect, m_markColor ? m_markColor() : Palette::desktop().color(QPalette::WindowText));
    return image;
}

void StatusItemController::updateImage()
{
    if (!m_installed)
        return;
    m_tray.setImage(image());
    m_tray.setToolTip(toolTip());
}

void StatusItemController::rebuildMenu()
{
    if (!m_installed || !m_menu)
        return;
    QMenu& menu = *m_menu;
    menu.clear();
    if (m_ledger) {
        const LedgerSummary& summary = m_ledger->summary();
        const bool hasData = summary.lifetime.replies != 0;
        if (hasData) {
            for (const QString& line : ledgerLines(summary))
                menu.addAction(line)->setEnabled(false);
        }
        if (m_ledger->isScanning()) {
            menu.addAction(QString::fromUtf8("Refreshing Usage History\xE2\x80\xA6"))->setEnabled(false);
        } else {
            QAction* refresh = menu.addAction(hasData ? QStringLiteral("Refresh Usage History")
                                                      : QStringLiteral("Read Usage History"),
                                              this, &StatusItemController::refreshLedger);
            if (m_ledger->updatedAt().isValid())
                refresh->setToolTip(QStringLiteral("Updated ") +
                                    HistoryTexts::relativePhrase(m_ledger->updatedAt(), m_clock.now()));
        }
        menu.addAction(QString::fromUtf8("Usage History\xE2\x80\xA6"), this, &StatusItemController::openSettings);
        menu.addSeparator();
    }
    if (spacesMenuProvider) {
        if (QMenu* spaces = spacesMenuProvider()) {
            spaces->setParent(&menu, spaces->windowFlags());
            spaces->setTitle(QStringLiteral("Spaces"));
            menu.addMenu(spaces);
            menu.addSeparator();
        }
    }
    if (onExplore)
        menu.addAction(QString::fromUtf8("Explore Tallyvane\xE2\x80\xA6"), this, &StatusItemController::explore);
    QAction* settings = menu.addAction(QString::fromUtf8("Settings\xE2\x80\xA6"), this, &StatusItemController::openSettings);
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    menu.addSeparator();
    QAction* quitItem = menu.addAction(QStringLiteral("Quit Tallyvane"), this, &StatusItemController::quit);
    quitItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

bool StatusItemController::eventFilter(QObject* watched, QEvent* event)
{
    // A menu of its own, in no window's menu bar, gets no shortcuts from Qt: its items' keys
    // are matched here, as the menu of a window's menu bar would match them.
    if (m_menu && watched == m_menu.get() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction* action : m_menu->actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty()
                && action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                m_menu->close();
                action->trigger();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void StatusItemController::togglePanel()
{
    if (!m_installed || !m_panel)
        return;
    if (m_panel->isShowing())
        m_panel->dismiss();
    else
        m_panel->show(m_tray.geometry());
}

void StatusItemController::openSettings()
{
    if (m_onOpenSettings)
        m_onOpenSettings();
}

void StatusItemController::refreshLedger()
{
    if (m_ledger)
        m_ledger->refresh();
}

void StatusItemController::explore()
{
    if (onExplore)
        onExplore();
}

void StatusItemController::quit()
{
    if (onQuit)
        onQuit();
}

#include "moc_StatusItemController.cpp"
