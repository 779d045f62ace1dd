#pragma once

#include "input/QSN.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QRectF;

namespace platform {
class Desktops;
class SwipeGestures;
class TimerHandle;
class TimerSource;
} // namespace platform

namespace input {

// The current Space of a display.
struct SpaceInfo {
    int index = 0;       // 0-based
    int count = 0;
    QString displayID;
    friend bool operator==(const SpaceInfo&, const SpaceInfo&) = default;
};

enum class SpaceDirection { left, right };

// Swipe speed presets; the raw value is what the engine receives.
enum class SpacesSpeed { normal, fast, faster, fastest, instant };
constexpr SpacesSpeed kAllSpacesSpeeds[] = {SpacesSpeed::normal, SpacesSpeed::fast, SpacesSpeed::faster,
                                            SpacesSpeed::fastest, SpacesSpeed::instant};
double rawValue(SpacesSpeed speed);
// Exactly one of 40, 50, 60, 80, 2000; none for any other value.
std::optional<SpacesSpeed> spacesSpeedFromRawValue(double raw);

// The engine behind the coordinator.
class SpacesEngine {
public:
    virtual ~SpacesEngine() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual std::optional<SpaceInfo> currentSpace() = 0;
    virtual bool move(SpaceDirection direction) = 0;
    virtual bool switchTo(int index) = 0;
    virtual void setSpeed(double speed) = 0;
    virtual void setInstantSwipe(bool on) = 0;
    virtual void setLeavesMissionControlAlone(bool on) = 0;
    virtual void resetIndexCache() = 0;
    // Called with the new 0-based index after every engine switch.
    virtual void setOnSwitch(std::function<void(int)> onSwitch) = 0;
    virtual bool hasOnSwitch() const = 0;
};

// The engine object over the QSN functions; owns the engine's state.
class QSNEngine final : public SpacesEngine {
public:
    QSNEngine(platform::Desktops& desktops, platform::SwipeGestures* swipes);
    ~QSNEngine() override;

    bool start() override;
    void stop() override;
    std::optional<SpaceInfo> currentSpace() override;
    bool move(SpaceDirection direction) override;
    bool switchTo(int index) override;
    void setSpeed(double speed) override;
    void setInstantSwipe(bool on) override;
    void setLeavesMissionControlAlone(bool on) override;
    void resetIndexCache() override;
    void setOnSwitch(std::function<void(int)> onSwitch) override;
    bool hasOnSwitch() const override { return bool(m_onSwitch); }

    // The engine's state, for tests.
    const QsnState& state() const { return m_state; }

private:
    QsnState m_state;
    std::function<void(int)> m_onSwitch;
};

// The one owner of instant Space switching: starts the engine while the feature is on
// and retries every 2 s while the system refuses it, tracks the current Space, remembers
// the previous one for "last Space", and announces each new Space once. GUI thread only.
class SpacesCoordinator final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    static constexpr std::chrono::milliseconds kRetryInterval{2000};
    // How long a switch the engine made may take to show before reports of other desktops
    // count again: a window manager that has not shown it by then dropped the request.
    static constexpr std::chrono::milliseconds kSwitchLandingTimeout{3000};
    static const QString& unavailableMessage();

    // workspace: the desktops whose changes drive refreshes.
    SpacesCoordinator(SpacesEngine& engine, platform::Desktops& workspace, platform::TimerSource& timers,
                      QObject* parent = nullptr);
    ~SpacesCoordinator() override;

    const std::optional<SpaceInfo>& current() const { return m_current; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<QString>& availabilityMessage() const { return m_availabilityMessage; }
    std::optional<int> previousIndex() const { return m_previousIndex; }
    bool isStarted() const { return m_started; }
    // The 0-based target of an engine switch the window manager has not shown yet.
    std::optional<int> pendingSwitch() const { return m_pendingSwitch; }
    SpacesEngine& engine() const { return m_engine; }

    std::function<void(const SpaceInfo&)> onSpaceChanged;

    void activate();
    void deactivate();
    void start();
    void refresh();
    bool move(SpaceDirection direction);
    // 1-based.
    bool switchToSpace(int number);
    bool switchToLastSpace();
    void announce(int index);

    // The machine resumed from sleep: restart the engine while activated.
    void handleWake();

Q_SIGNALS:
    void currentChanged(const std::optional<input::SpaceInfo>& current);
    void isRunningChanged(bool running);
    void availabilityMessageChanged(const std::optional<QString>& message);

private:
    void setRunning(bool running);
    void setAvailabilityMessage(const std::optional<QString>& message);
    void setCurrent(const std::optional<SpaceInfo>& current);
    void switched(int index);
    void desktopChanged();
    void settleSwitch();
    void dropPendingSwitch();

    SpacesEngine& m_engine;
    platform::Desktops& m_workspace;
    platform::TimerSource& m_timers;
    std::optional<SpaceInfo> m_current;
    bool m_isRunning = false;
    std::optional<QString> m_availabilityMessage;
    std::optional<int> m_previousIndex;
    std::optional<int> m_lastAnnounced;
    QList<QMetaObject::Connection> m_observers;
    std::unique_ptr<platform::TimerHandle> m_retry;
    // An engine switch on its way: until the window manager shows its target (or the
    // timeout passes), reads of the desktops it left are stale and neither published nor
    // announced.
    std::optional<int> m_pendingSwitch;
    QList<int> m_heldIndices;
    std::unique_ptr<platform::TimerHandle> m_switchTimeout;
    bool m_refusalLogged = false;
    bool m_started = false;
};

// Draws the Space number punched out of a rounded square filling rect (side by side
// points): corner radius side / 3, bold system font of 0.62 × side. False without an
// active painter.
bool drawSpaceBadge(int number, double side, const QRectF& rect, QPainter* painter);
constexpr double spaceBadgeCornerRadius(double side) { return side / 3; }
constexpr double spaceBadgeFontSize(double side) { return 0.62 * side; }

} // namespace input

Q_DECLARE_METATYPE(std::optional<input::SpaceInfo>)
