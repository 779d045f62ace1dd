#include "app/StatusItemWiring.h"

#include "app/SpacesWiring.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "input/SpacesCoordinator.h"
#include "ledger/LedgerStore.h"
#include "tray/MenuBarPanelController.h"
#include "tray/MenuBarPanelModel.h"
#include "notch/NotchWindowController.h"
#include "tray/StatusItemController.h"
#include "ui/StatusRing.h"
#include "platform/Clock.h"
#include "platform/TrayIcon.h"
#include "usage/UsageState.h"

#include <QGuiApplication>
#include <QPainter>

namespace {

std::optional<MenuBarPanelModel::Spaces> panelSpaces(SpacesWiring* wiring)
{
    if (!wiring)
        return std::nullopt;
    QPointer<input::SpacesCoordinator> coordinator(&wiring->coordinator());
    MenuBarPanelModel::Spaces spaces;
    spaces.current = [coordinator]() -> std::optional<MenuBarPanelModel::Space> {
        if (!coordinator || !coordinator->current())
            return std::nullopt;
        return MenuBarPanelModel::Space{coordinator->current()->index, coordinator->current()->count};
    };
    spaces.isRunning = [coordinator] { return coordinator && coordinator->isRunning(); };
    spaces.switchInDirection = [coordinator](bool right) {
        return coordinator &&
               coordinator->engine().move(right ? input::SpaceDirection::right : input::SpaceDirection::left);
    };
    spaces.switchToIndex = [coordinator](int index) { return coordinator && coordinator->engine().switchTo(index); };
    spaces.refresh = [coordinator] {
        if (coordinator)
            coordinator->refresh();
    };
    return spaces;
}

} // namespace

StatusItemWiring::StatusItemWiring(Parts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts))
{
    m_model = std::make_unique<MenuBarPanelModel>(m_parts.usage, m_parts.ledger, panelSpaces(m_parts.spaces));
    QPointer<Preferences> preferences(m_parts.preferences);
    m_model->spacesEnabled = [preferences] { return preferences && preferences->spacesEnabled(); };
    const std::function<void()> openSettings = m_parts.openSettings ? m_parts.openSettings : [] {};
    m_model->onOpenSettings = openSettings;
    m_model->onExplore = m_parts.explore ? m_parts.explore : [] {};
    m_model->onQuit = m_parts.quit ? m_parts.quit : [] {};
    QPointer<NotchWindowController> notch(&m_parts.notch);
    m_model->onOpenNotes = [notch](const ProviderSnapshot& snapshot) {
        if (notch && notch->onOpenNotes)
            notch->onOpenNotes(snapshot);
    };
    m_model->onSignIn = [notch](const QString& id) {
        if (notch && notch->onSignInProvider)
            notch->onSignInProvider(id);
    };
    QPointer<LedgerStore> ledger(&m_parts.ledger);
    m_model->onOpenDay = [ledger, openSettings](const QDate& day) {
        if (ledger)
            ledger->setFocusedDay(day);
        openSettings();
    };

    m_panel = std::make_unique<MenuBarPanelController>(
        *m_model, MenuBarPanelController::Environment{m_parts.overlay, m_parts.timers, m_parts.clock, m_parts.desktopSettings, {}, {}});

    m_statusItem = std::make_unique<StatusItemController>(
        StatusItemController::Environment{m_parts.tray, m_parts.timers, m_parts.clock, m_parts.desktopSettings, {}},
        openSettings);
    m_statusItem->onExplore = m_parts.explore;
    m_statusItem->onQuit = m_parts.quit;
    m_statusItem->drawSpaceNumberBadge = [](int number, double side, const QRectF& rect, QPainter* painter) {
        return input::drawSpaceBadge(number, side, rect, painter);
    };
    QPointer<SpacesWiring> spaces(m_parts.spaces);
    m_statusItem->spacesMenuProvider = [spaces]() -> QMenu* { return spaces ? spaces->makeSpacesMenu() : nullptr; };
    m_statusItem->setLedger(&m_parts.ledger);
    m_statusItem->setPanel(m_panel.get());
}

StatusItemWiring::~StatusItemWiring() = default;

void StatusItemWiring::wire()
{
    connect(&m_parts.usage, &UsageState::sessionsChanged, this, &StatusItemWiring::updateStatusItem);
    connect(&m_parts.usage, &UsageState::snapshotsChanged, this, &StatusItemWiring::updateStatusItem);
    updateStatusItem();

    if (m_parts.spaces) {
        connect(m_parts.spaces, &SpacesWiring::statusSpaceNumberChanged, this, &StatusItemWiring::setSpaceNumber);
        setSpaceNumber(m_parts.spaces->statusSpaceNumber());
        MenuBarPanelModel* panelModel = m_model.get();
        input::SpacesCoordinator* coordinator = &m_parts.spaces->coordinator();
        connect(coordinator, &input::SpacesCoordinator::currentChanged, panelModel, &MenuBarPanelModel::spacesChanged);
        connect(coordinator, &input::SpacesCoordinator::isRunningChanged, panelModel, &MenuBarPanelModel::spacesChanged);
    }

    if (m_parts.preferences) {
        connect(m_parts.preferences, &Preferences::appPresenceChanged, this, &StatusItemWiring::applyPresence);
        applyPresence(m_parts.preferences->appPresence());
    } else {
        applyPresence(AppPresence::MenuBar);
    }
}

void StatusItemWiring::updateStatusItem()
{
    QSet<QString> ids;
    for (const ProviderSnapshot& snapshot : m_parts.usage.snapshots())
        ids.insert(snapshot.id);
    const bool working = anyAgentWorking(m_parts.usage.sessions(), ids);
    if (working == m_statusItem->isWorking)
        return;
    m_statusItem->isWorking = working;
    m_statusItem->updateAnimation();
}

void StatusItemWiring::setSpaceNumber(std::optional<int> number)
{
    if (number == m_statusItem->spaceNumber)
        return;
    m_statusItem->spaceNumber = number;
    m_statusItem->updateAnimation();
}

void StatusItemWiring::applyPresence(AppPresence presence)
{
    if (presence.showsStatusItem()) {
        if (!m_parts.tray.isAvailable())
            qCInfo(Log::usage()).noquote() << "no system tray; the tray icon shows once a tray host runs";
        m_statusItem->install();
    } else {
        m_statusItem->uninstall();
    }
}

#include "moc_StatusItemWiring.cpp"
