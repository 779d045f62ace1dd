#include "app/UsageActionRoute.h"

#include "app/SignInMoments.h"
#include "notch/NotchWindowController.h"
#include "usage/UsageStore.h"

#include <algorithm>

UsageActionRoute::UsageActionRoute(NotchWindowController& notch, UsageStore& store, QObject* parent)
    : QObject(parent), m_notch(notch), m_store(store)
{
    UsageStore* usage = &store;
    notch.onRefresh = [usage] { usage->refresh(); };
    notch.onRefreshProvider = [usage](const QString& id) { usage->refreshProvider(id); };
    notch.onReauthorizeProvider = [usage](const QString& id) { usage->retry(id); };
    notch.onSignInProvider = [this](const QString& id) { signIn(id); };
    connect(&store, &UsageStore::signInFinished, this, &UsageActionRoute::signInFinished);
    connect(&store, &UsageStore::signedIn, this, &UsageActionRoute::signedIn);
}

UsageActionRoute::~UsageActionRoute() = default;

void UsageActionRoute::signIn(const QString& id)
{
    const QList<ProviderSummary> summaries = m_store.providerSummaries();
    const auto summary = std::find_if(summaries.begin(), summaries.end(), [&](const auto& s) { return s.id == id; });
    if (summary == summaries.end())
        return;
    const bool started = m_store.connectProvider(id);
    m_notch.flash(signInStartedMoment(*summary, started), kSignInMomentDwell);
}

void UsageActionRoute::signInFinished(const QString& id, const BackgroundSignIn::Outcome& outcome)
{
    const QList<ProviderSummary> summaries = m_store.providerSummaries();
    const auto summary = std::find_if(summaries.begin(), summaries.end(), [&](const auto& s) { return s.id == id; });
    if (summary == summaries.end())
        return;
    if (const std::optional<NotchMoment> moment = signInFinishedMoment(*summary, outcome))
        m_notch.flash(*moment, kSignInMomentDwell);
}

void UsageActionRoute::signedIn(const QString& id)
{
    const QList<ProviderSnapshot> snapshots = m_store.snapshots();
    const auto snapshot = std::find_if(snapshots.begin(), snapshots.end(), [&](const auto& s) { return s.id == id; });
    if (snapshot != snapshots.end())
        m_notch.flash(signedInMoment(*snapshot));
}

#include "moc_UsageActionRoute.cpp"
