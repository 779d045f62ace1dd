#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class TimerHandle;
class TimerSource;
} // namespace platform

namespace input {

// Poll intervals of the trust watcher: fast for fastAttempts ticks after a reset, then slow.
struct AccessibilityPollSchedule {
    std::chrono::milliseconds fast{500};
    int fastAttempts = 20;
    std::chrono::milliseconds slow{3000};
    friend bool operator==(const AccessibilityPollSchedule&, const AccessibilityPollSchedule&) = default;
};

// The one watcher of whether the app may watch and post keys in other windows. On X11
// that capability is simply there (the probe answers true), but the probe stays
// injectable so the untrusted paths run in tests. Once started the watcher keeps
// polling: fast for a while after each reset, then slowly, so a change reaches the UI
// without a restart. GUI thread only.
class AccessibilityPermission final : public QObject {
    Q_OBJECT

public:
    using PollSchedule = AccessibilityPollSchedule;

    // check: the trust probe (no prompt). prompt: asks the system for trust (may be empty).
    // openSettingsPage: opens the system's page for it (may be empty).
    AccessibilityPermission(std::function<bool()> check, platform::TimerSource& timers,
                            std::function<void()> prompt = {}, std::function<void()> openSettingsPage = {},
                            AccessibilityPollSchedule schedule = AccessibilityPollSchedule(), QObject* parent = nullptr);
    ~AccessibilityPermission() override;

    // The X11 probe: always trusted.
    static bool x11Check() { return true; }

    bool isTrusted() const { return m_trusted; }
    int pollAttempt() const { return m_pollAttempt; }
    bool isPolling() const { return bool(m_pollTimer); }
    const PollSchedule& schedule() const { return m_schedule; }

    // Probes; announces only a change.
    void refresh();
    // Replaces the pending poll with one at the interval the state calls for.
    void schedulePoll();
    void resetPollAttempt() { m_pollAttempt = 0; }
    // Prompt, refresh, reset, poll.
    void request();
    // Opens the settings page, reset, poll (the change arrives with a tick).
    void openSettings();
    void stop();

Q_SIGNALS:
    void trustedChanged(bool trusted);

private:
    void tick();

    std::function<bool()> m_check;
    platform::TimerSource& m_timers;
    std::function<void()> m_prompt;
    std::function<void()> m_openSettingsPage;
    PollSchedule m_schedule;
    bool m_trusted = false;
    int m_pollAttempt = 0;
    std::unique_ptr<platform::TimerHandle> m_pollTimer;
};

} // namespace input
