#include "usage/SignInRoutes.h"

#include "platform/Launcher.h"
#include "platform/Timers.h"
#include "usage/TerminalLauncher.h"
#include "usage/UsageProvider.h"

#include <QPointer>

struct SignInRoutes::Watch {
    std::unique_ptr<platform::TimerHandle> timer;
    int counter = 0;
};

SignInRoutes::SignInRoutes(platform::TimerSource& timers, platform::Launcher& launcher, const QString& scriptFolder,
                           HasReading hasReading, QObject* parent)
    : QObject(parent)
    , m_timers(timers)
    , m_launcher(launcher)
    , m_terminal(std::make_unique<TerminalLauncher>(launcher, scriptFolder))
    , m_hasReading(std::move(hasReading))
{
}

SignInRoutes::~SignInRoutes()
{
    stopAll();
}

bool SignInRoutes::start(UsageProvider& provider)
{
    const QString id = provider.id();
    const SignInRoute route = provider.signInRoute();
    switch (route.kind) {
    case SignInRoute::Kind::Modal:
        provider.presentSignIn();
        watch(id, kWatchTicks, kWatchInterval);
        return true;
    case SignInRoute::Kind::OpenApp:
        if (!m_launcher.openApplication(route.bundleID))
            return false;
        watch(id, kWatchTicks, kWatchInterval);
        return true;
    case SignInRoute::Kind::Terminal:
        if (!m_terminal->run(route.command, route.name, id))
            return false;
        watch(id, kWatchTicks, kWatchInterval);
        return true;
    case SignInRoute::Kind::Background: {
        BackgroundSignIn*& signIn = m_backgroundSignIns[id];
        if (!signIn)
            signIn = new BackgroundSignIn(m_timers, this);
        QPointer<SignInRoutes> self(this);
        return signIn->start(
            route.executable, route.arguments, route.environment,
            [self, id](const QString& url) {
                if (self)
                    Q_EMIT self->signInURL(id, url);
            },
            [self, id](const BackgroundSignIn::Outcome& outcome) {
                if (self)
                    self->backgroundFinished(id, outcome);
            });
    }
    case SignInRoute::Kind::Guidance:
        return false;
    }
    return false;
}

void SignInRoutes::stopAll()
{
    m_watches.clear();
    for (BackgroundSignIn* signIn : std::as_const(m_backgroundSignIns)) {
        signIn->cancel();
        signIn->deleteLater();
    }
    m_backgroundSignIns.clear();
}

void SignInRoutes::watch(const QString& id, int ticks, std::chrono::milliseconds interval)
{
    auto watch = std::make_shared<Watch>();
    watch->counter = ticks;
    QPointer<SignInRoutes> self(this);
    Watch* identity = watch.get();
    watch->timer = m_timers.repeating(interval, [self, id, identity] {
        if (!self)
            return;
        const auto current = self->m_watches.value(id);
        if (current.get() == identity)
            self->watchFired(id);
    });
    // Replacing an earlier watch drops (and so stops) its timer.
    m_watches.insert(id, watch);
}

void SignInRoutes::watchFired(const QString& id)
{
    // Keep the watch alive until this tick ends: removing it drops its timer.
    const std::shared_ptr<Watch> watch = m_watches.value(id);
    if (!watch)
        return;
    --watch->counter;
    if (m_hasReading && m_hasReading(id)) {
        m_watches.remove(id);
        Q_EMIT signedIn(id);
        return;
    }
    if (watch->counter <= 0) {
        m_watches.remove(id);
        return;
    }
    Q_EMIT retryWanted(id);
}

void SignInRoutes::backgroundFinished(const QString& id, const BackgroundSignIn::Outcome& outcome)
{
    Q_EMIT signInFinished(id, outcome);
    if (outcome.kind == BackgroundSignIn::Outcome::Kind::SignedIn) {
        Q_EMIT retryWanted(id);
        watch(id, kBackgroundWatchTicks, kBackgroundWatchInterval);
    }
}

#include "moc_SignInRoutes.cpp"
