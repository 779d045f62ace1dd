#pragma once

// Runs a provider's sign-in route (our own window, its application, a terminal login or a
// background login) and then watches for the sign-in to take effect: every watch tick asks
// whether the provider now shows a good reading, and otherwise asks for another read.
// Owned by UsageStore, which keeps the schedule, the failures and the archive. Main thread only.

#include "usage/BackgroundSignIn.h"

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class TerminalLauncher;
class UsageProvider;

namespace platform {
class Launcher;
class TimerHandle;
class TimerSource;
}

class SignInRoutes final : public QObject {
    Q_OBJECT
public:
    // Whether the provider with this id now shows a good reading (the watch ends on it).
    using HasReading = std::function<bool(const QString& id)>;

    // scriptFolder receives the terminal scripts; empty selects <data folder>/SignIn.
    SignInRoutes(platform::TimerSource& timers, platform::Launcher& launcher, const QString& scriptFolder,
                 HasReading hasReading, QObject* parent = nullptr);
    ~SignInRoutes() override;

    // Runs the provider's route and starts watching it. False when the route is guidance
    // only or could not start (no watch then).
    bool start(UsageProvider& provider);
    // Drops every watch and stops every background login, with no signal.
    void stopAll();

    bool isWatching(const QString& id) const { return m_watches.contains(id); }

    static constexpr std::chrono::milliseconds kWatchInterval{4'000};
    static constexpr int kWatchTicks = 45;
    static constexpr std::chrono::milliseconds kBackgroundWatchInterval{2'000};
    static constexpr int kBackgroundWatchTicks = 30;

Q_SIGNALS:
    // A background login printed the address the user must open.
    void signInURL(const QString& id, const QString& url);
    // A background login ended.
    void signInFinished(const QString& id, const BackgroundSignIn::Outcome& outcome);
    // A watched provider shows a good reading; its watch has ended.
    void signedIn(const QString& id);
    // The provider should be read again, its cached credentials forgotten.
    void retryWanted(const QString& id);

private:
    struct Watch;

    void watch(const QString& id, int ticks, std::chrono::milliseconds interval);
    void watchFired(const QString& id);
    void backgroundFinished(const QString& id, const BackgroundSignIn::Outcome& outcome);

    platform::TimerSource& m_timers;
    platform::Launcher& m_launcher;
    std::unique_ptr<TerminalLauncher> m_terminal;
    HasReading m_hasReading;
    QHash<QString, BackgroundSignIn*> m_backgroundSignIns;
    QHash<QString, std::shared_ptr<Watch>> m_watches;
};
