#include "input/SpacesCoordinator.h"

#include "core/Log.h"
#include "platform/Desktops.h"
#include "platform/Timers.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cstring>
#include <limits>

namespace input {

double rawValue(SpacesSpeed speed)
{
    switch (speed) {
    case SpacesSpeed::normal:
        return 40;
    case SpacesSpeed::fast:
        return 50;
    case SpacesSpeed::faster:
        return 60;
    case SpacesSpeed::fastest:
        return 80;
    case SpacesSpeed::instant:
        return 2000;
    }
    return 2000;
}

std::optional<SpacesSpeed> spacesSpeedFromRawValue(double raw)
{
    for (const SpacesSpeed speed : kAllSpacesSpeeds)
        if (rawValue(speed) == raw)
            return speed;
    return std::nullopt;
}

// --- the engine object ---

QSNEngine::QSNEngine(platform::Desktops& desktops, platform::SwipeGestures* swipes)
{
    m_state.desktops = &desktops;
    m_state.swipes = swipes;
}

QSNEngine::~QSNEngine()
{
    qsn_stop(m_state);
}

bool QSNEngine::start()
{
    return qsn_start(m_state);
}

void QSNEngine::stop()
{
    qsn_stop(m_state);
}

std::optional<SpaceInfo> QSNEngine::currentSpace()
{
    qsn_space_info info;
    std::memset(&info, 0, sizeof info);
    if (!qsn_get_space_info(m_state, &info))
        return std::nullopt;
    return SpaceInfo{int(info.index), int(info.spaceCount),
                     QString::fromUtf8(info.displayIdentifier, qsizetype(strnlen(info.displayIdentifier, sizeof info.displayIdentifier)))};
}

bool QSNEngine::move(SpaceDirection direction)
{
    return qsn_switch_in_direction(m_state, direction == SpaceDirection::right);
}

bool QSNEngine::switchTo(int index)
{
    // The engine takes unsigned 32-bit indices; nothing else can be passed on.
    if (index < 0)
        return false;
    return qsn_switch_to_index(m_state, std::uint32_t(index));
}

void QSNEngine::setSpeed(double speed)
{
    qsn_set_speed(m_state, speed);
}

void QSNEngine::setInstantSwipe(bool on)
{
    qsn_set_swipe_takeover(m_state, on);
}

void QSNEngine::setLeavesMissionControlAlone(bool on)
{
    qsn_set_mission_control_guard(m_state, on);
}

void QSNEngine::resetIndexCache()
{
    qsn_reset_index_cache(m_state);
}

void QSNEngine::setOnSwitch(std::function<void(int)> onSwitch)
{
    m_onSwitch = std::move(onSwitch);
    if (m_onSwitch) {
        qsn_set_switch_callback(m_state, [this](std::uint32_t index) {
            if (m_onSwitch)
                m_onSwitch(int(index));
        });
    } else {
        qsn_set_switch_callback(m_state, nullptr);
    }
}

// --- the coordinator ---

const QString& SpacesCoordinator::unavailableMessage()
{
    static const QString message = QStringLiteral(
        "Spaces is unavailable right now. Check access to the keyboard; Tallyvane will retry. Your other features "
        "remain available.");
    return message;
}

SpacesCoordinator::SpacesCoordinator(SpacesEngine& engine, platform::Desktops& workspace,
                                     platform::TimerSource& timers, QObject* parent)
    : QObject(parent), m_engine(engine), m_workspace(workspace), m_timers(timers)
{
}

SpacesCoordinator::~SpacesCoordinator()
{
    if (m_started)
        deactivate();
}

void SpacesCoordinator::activate()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<SpacesCoordinator> self(this);
    m_engine.setOnSwitch([self](int index) {
        if (self)
            self->switched(index);
    });
    m_observers.append(connect(&m_workspace, &platform::Desktops::currentChanged, this, [this] { desktopChanged(); }));
    m_observers.append(connect(&m_workspace, &platform::Desktops::activeWindowChanged, this, [this] { refresh(); }));
    m_observers.append(connect(&m_workspace, &platform::Desktops::woke, this, [this] { handleWake(); }));
    m_workspace.setWatching(true);
    start();
}

void SpacesCoordinator::deactivate()
{
    m_started = false;
    m_retry.reset();
    for (const QMetaObject::Connection& observer : std::as_const(m_observers))
        disconnect(observer);
    m_observers.clear();
    m_workspace.setWatching(false);
    m_engine.setOnSwitch(nullptr);
    m_engine.stop();
    dropPendingSwitch();
    setRunning(false);
    setCurrent(std::nullopt);
    setAvailabilityMessage(std::nullopt);
    m_previousIndex.reset();
    m_lastAnnounced.reset();
}

void SpacesCoordinator::handleWake()
{
    if (!m_started)
        return;
    m_engine.stop();
    dropPendingSwitch();
    setRunning(false);
    start();
}

void SpacesCoordinator::start()
{
    if (!m_started)
        return;
    m_retry.reset();
    if (m_engine.start()) {
        setRunning(true);
        setAvailabilityMessage(std::nullopt);
        m_refusalLogged = false;
        refresh();
        return;
    }
    setRunning(false);
    setAvailabilityMessage(unavailableMessage());
    if (!m_refusalLogged) {
        m_refusalLogged = true;
        qCNotice(Log::spaces) << "engine refused to start (no window manager with desktops?); retrying quietly";
    }
    QPointer<SpacesCoordinator> self(this);
    m_retry = m_timers.singleShot(kRetryInterval, [self] {
        if (self)
            self->start();
    });
}

void SpacesCoordinator::refresh()
{
    if (!m_isRunning)
        return;
    const std::optional<SpaceInfo> space = m_engine.currentSpace();
    if (m_pendingSwitch && space && space->index != *m_pendingSwitch) {
        // The window manager still shows where the switch started, or where an earlier
        // switch of the same run landed: hold it back until the target shows.
        if (m_heldIndices.contains(space->index))
            return;
        // Anywhere else: someone else moved on meanwhile, and that is where the user is.
        m_engine.resetIndexCache();
    }
    if (m_pendingSwitch && space)
        dropPendingSwitch();
    if (space && (!m_current || m_current->index != space->index))
        m_previousIndex = m_current ? std::optional<int>(m_current->index) : std::nullopt;
    setCurrent(space);
}

void SpacesCoordinator::switched(int index)
{
    // The engine asked for the switch; the window manager shows it a moment later.
    // Until then a reading of where the run of switches started, or of a step of it,
    // is stale.
    QList<int> held = m_pendingSwitch ? m_heldIndices : QList<int>();
    if (m_pendingSwitch)
        held.append(*m_pendingSwitch);
    if (m_current)
        held.append(m_current->index);
    held.removeAll(index);
    m_heldIndices = held;
    m_pendingSwitch = index;
    QPointer<SpacesCoordinator> self(this);
    m_switchTimeout = m_timers.singleShot(kSwitchLandingTimeout, [self] {
        if (self)
            self->settleSwitch();
    });
    refresh();
    announce(index);
}

void SpacesCoordinator::desktopChanged()
{
    if (m_pendingSwitch) {
        // The engine's own count stays until the switch shows: a second switch made in
        // the meantime goes on from the target, not from the stale reading.
        refresh();
        if (m_pendingSwitch)
            return;
    }
    m_engine.resetIndexCache();
    refresh();
    if (m_current)
        announce(m_current->index);
}

void SpacesCoordinator::settleSwitch()
{
    // The switch never showed: what the window manager reports holds again.
    dropPendingSwitch();
    m_engine.resetIndexCache();
    refresh();
    if (m_current)
        announce(m_current->index);
}

void SpacesCoordinator::dropPendingSwitch()
{
    m_pendingSwitch.reset();
    m_heldIndices.clear();
    m_switchTimeout.reset();
}

bool SpacesCoordinator::move(SpaceDirection direction)
{
    if (!m_isRunning)
        return false;
    if (!m_engine.move(direction))
        return false;
    refresh();
    return true;
}

bool SpacesCoordinator::switchToSpace(int number)
{
    if (number <= 0 || !m_isRunning)
        return false;
    if (!m_engine.switchTo(number - 1))
        return false;
    refresh();
    return true;
}

bool SpacesCoordinator::switchToLastSpace()
{
    if (!m_previousIndex)
        return false;
    if (m_current && m_current->index == *m_previousIndex)
        return false;
    return switchToSpace(*m_previousIndex + 1);
}

void SpacesCoordinator::announce(int index)
{
    if (m_lastAnnounced && *m_lastAnnounced == index)
        return;
    m_lastAnnounced = index;
    if (!onSpaceChanged)
        return;
    onSpaceChanged(SpaceInfo{index, m_current ? m_current->count : index + 1,
                             m_current ? m_current->displayID : QString()});
}

void SpacesCoordinator::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged(running);
}

void SpacesCoordinator::setAvailabilityMessage(const std::optional<QString>& message)
{
    if (m_availabilityMessage == message)
        return;
    m_availabilityMessage = message;
    Q_EMIT availabilityMessageChanged(message);
}

void SpacesCoordinator::setCurrent(const std::optional<SpaceInfo>& current)
{
    if (m_current == current)
        return;
    m_current = current;
    Q_EMIT currentChanged(current);
}

// --- the badge ---

bool drawSpaceBadge(int number, double side, const QRectF& rect, QPainter* painter)
{
    if (!painter || !painter->isActive())
        return false;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(rect, spaceBadgeCornerRadius(side), spaceBadgeCornerRadius(side));
    painter->fillPath(square, Qt::black);
    // The number is punched out of the square; the tray tints what remains.
    painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
    QFont font;
    // Sizes are in device-independent pixels; Qt fonts take points (96 dpi).
    font.setPointSizeF(spaceBadgeFontSize(side) * 0.75);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(Qt::white);
    const QString text = QString::number(number);
    const QFontMetricsF metrics(font, painter->device());
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    const QRectF box(rect.x() + (side - width) * 0.5, rect.y() + (side - height) * 0.5, width, height);
    painter->drawText(box, Qt::AlignCenter, text);
    painter->restore();
    return true;
}

} // namespace input

#include "moc_SpacesCoordinator.cpp"
