#include "app/SpacesWiring.h"

#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "input/ShortcutStore.h"
#include "notch/NotchMoment.h"
#include "notch/NotchWindowController.h"
#include "platform/Desktops.h"
#include "sessions/PlacedSessions.h"

#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

using input::ShortcutCommand;
using input::SpaceDirection;
using input::SpaceInfo;

SpacesWiring::SpacesWiring(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_locator(m_parts.desktops, m_parts.windows)
    , m_engine(std::make_unique<input::QSNEngine>(m_parts.desktops, m_parts.swipes))
    , m_coordinator(std::make_unique<input::SpacesCoordinator>(*m_engine, m_parts.desktops, m_parts.timers))
    , m_notch(m_parts.notch)
{
}

SpacesWiring::~SpacesWiring()
{
    if (m_parts.sessions)
        m_parts.sessions->setPlacer({});
    m_coordinator->deactivate();
}

void SpacesWiring::wire()
{
    if (m_parts.sessions)
        m_parts.sessions->setPlacer([this](const QList<AgentSession>& sessions) { return placeSessions(sessions); });
    QPointer<SpacesWiring> self(this);
    m_coordinator->onSpaceChanged = [self](const SpaceInfo& info) {
        if (self)
            self->announceSpace(info);
    };
    m_menu.move = [self](SpaceDirection direction) {
        if (self && !self->m_coordinator->move(direction))
            self->beep();
    };
    m_menu.switchTo = [self](int number) {
        if (self && !self->m_coordinator->switchToSpace(number))
            self->beep();
    };
    if (m_notch)
        m_notch->spacesMenuProvider = [self]() -> QMenu* { return self ? self->makeSpacesMenu() : nullptr; };

    Preferences& preferences = m_parts.preferences;
    applyEnabled(preferences.spacesEnabled());
    connect(&preferences, &Preferences::spacesEnabledChanged, this, &SpacesWiring::applyEnabled);
    if (m_parts.permission) {
        applyTrust(m_parts.permission->isTrusted());
        connect(m_parts.permission, &input::AccessibilityPermission::trustedChanged, this, &SpacesWiring::applyTrust);
    }

    input::QSNEngine& engine = *m_engine;
    engine.setInstantSwipe(preferences.spacesSwipeOverride());
    connect(&preferences, &Preferences::spacesSwipeOverrideChanged, this, [&engine](bool on) { engine.setInstantSwipe(on); });
    engine.setSpeed(preferences.spacesSpeed());
    connect(&preferences, &Preferences::spacesSpeedChanged, this, [&engine](double speed) { engine.setSpeed(speed); });
    engine.setLeavesMissionControlAlone(preferences.spacesOverlayDetection());
    connect(&preferences, &Preferences::spacesOverlayDetectionChanged, this,
            [&engine](bool on) { engine.setLeavesMissionControlAlone(on); });

    // The tray's number follows the switch, the tray preference and the current Space.
    updateStatusSpaceNumber();
    connect(&preferences, &Preferences::spacesEnabledChanged, this, &SpacesWiring::updateStatusSpaceNumber);
    connect(&preferences, &Preferences::showsSpaceInMenuBarChanged, this, &SpacesWiring::updateStatusSpaceNumber);
    connect(m_coordinator.get(), &input::SpacesCoordinator::currentChanged, this,
            &SpacesWiring::updateStatusSpaceNumber);
}

void SpacesWiring::stop()
{
    m_coordinator->deactivate();
}

void SpacesWiring::applyEnabled(bool on)
{
    if (on)
        m_coordinator->activate();
    else
        m_coordinator->deactivate();
    if (m_parts.setShortcutFeature)
        m_parts.setShortcutFeature(input::ShortcutFeature::spaces, on);
    refreshSessionPlaces();
}

void SpacesWiring::applyTrust(bool trusted)
{
    if (trusted && m_parts.preferences.spacesEnabled())
        m_coordinator->activate();
    else if (!trusted)
        m_coordinator->deactivate();
}

void SpacesWiring::updateStatusSpaceNumber()
{
    const Preferences& preferences = m_parts.preferences;
    const std::optional<SpaceInfo>& current = m_coordinator->current();
    std::optional<int> number;
    if (current && preferences.spacesEnabled() && preferences.showsSpaceInMenuBar())
        number = current->index + 1;
    if (number == m_statusSpaceNumber)
        return;
    m_statusSpaceNumber = number;
    Q_EMIT statusSpaceNumberChanged(number);
}

bool SpacesWiring::performShortcut(ShortcutCommand command)
{
    bool switched = false;
    if (command == ShortcutCommand::spaceLeft || command == ShortcutCommand::spaceRight)
        switched = m_coordinator->move(command == ShortcutCommand::spaceLeft ? SpaceDirection::left
                                                                             : SpaceDirection::right);
    else if (const std::optional<int> number = input::spaceNumber(command))
        switched = m_coordinator->switchToSpace(*number);
    else if (command == ShortcutCommand::lastSpace)
        switched = m_coordinator->switchToLastSpace();
    else
        return false;
    if (!switched)
        beep();
    return true;
}

void SpacesWiring::beep()
{
    if (m_parts.beep)
        m_parts.beep();
}

QMenu* SpacesWiring::makeSpacesMenu(QWidget* parent)
{
    if (!m_parts.preferences.spacesEnabled())
        return nullptr;
    m_coordinator->refresh();
    return m_menu.makeMenu(m_coordinator->current(), m_parts.shortcuts, parent);
}

QList<AgentSession> SpacesWiring::placeSessions(const QList<AgentSession>& sessions) const
{
    const bool placing = m_parts.preferences.spacesEnabled() && m_locator.isAvailable();
    QList<AgentSession> placed = sessions;
    for (AgentSession& session : placed)
        session.place = placing ? m_locator.place(session.pid, session.bundleID) : std::nullopt;
    return placed;
}

void SpacesWiring::refreshSessionPlaces()
{
    if (m_parts.sessions)
        m_parts.sessions->placeAgain();
}

void SpacesWiring::announceSpace(const SpaceInfo& info)
{
    if (!m_parts.preferences.announcesSpaceChanges())
        return;
    if (m_notch) {
        const QString n = QString::number(info.index + 1);
        m_notch->flash(NotchMoment::make(NotchMoment::Mark::numeral(n), QStringLiteral("Space ") + n,
                                         info.count >= 2 ? std::optional<QString>(QStringLiteral("of %1").arg(info.count))
                                                         : std::nullopt));
    }
    refreshSessionPlaces();
}

void SpacesWiring::activateSession(const AgentSession& session)
{
    std::optional<std::uint32_t> window;
    if (session.place && session.place->spaceCount >= 2) {
        // The switch's answer does not matter: the window is brought forward either way.
        m_coordinator->switchToSpace(session.place->spaceIndex + 1);
        const QList<RunningApplication> apps = m_locator.runningApplications();
        const auto owner = std::find_if(apps.begin(), apps.end(),
                                        [&](const RunningApplication& a) { return a.pid == session.place->ownerPID; });
        if (owner == apps.end())
            return;
        window = owner->windows.contains(session.place->windowNumber) ? session.place->windowNumber
                                                                      : owner->windows.back();
    } else {
        const std::optional<RunningApplication> host = m_locator.hostingApplication(session.pid, session.bundleID);
        if (!host || host->windows.isEmpty())
            return;
        window = host->windows.back();  // the topmost of its windows
    }
    m_parts.windows.activate(*window);
}

QImage SpacesWiring::spaceBadge(int number, double side, qreal devicePixelRatio)
{
    const int pixels = int(std::ceil(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    input::drawSpaceBadge(number, side, QRectF(0, 0, side, side), &painter);
    return image;
}

#include "moc_SpacesWiring.cpp"
