#pragma once

#include "FakeProvider.h"

#include "platform/Clock.h"
#include "core/UserDefaults.h"
#include "platform/Launcher.h"
#include "usage/UsageStore.h"
#include "platform/Timers.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingLauncher.h"

#include <QTemporaryDir>


#include <gtest/gtest.h>

using namespace std::chrono_literals;

// A store over fake providers, a hand-set clock, hand-fired timers and a
// temporary user-defaults file.
class StoreFixtureTest : public ::testing::Test {
protected:
    StoreFixtureTest()
    {
        defaults = openUserDefaults(dir.path() + QStringLiteral("/defaults.json"));
        alpha = std::make_shared<FakeProvider>(QStringLiteral("alpha"), QStringLiteral("Alpha"));
        beta = std::make_shared<FakeProvider>(QStringLiteral("beta"), QStringLiteral("Beta"), ProviderGlyph::OpenAI);
        gamma = std::make_shared<FakeProvider>(QStringLiteral("gamma"), QStringLiteral("Gamma"), ProviderGlyph::Grok);
    }

    UsageArchive archive() { return UsageArchive(*defaults); }

    UsageStore& makeStore(QSet<QString> disconnected = {})
    {
        UsageStoreEnvironment environment{clock, timers, desktop};
        environment.signInScriptFolder = dir.path() + QStringLiteral("/SignIn");
        store = std::make_unique<UsageStore>(UsageStore::Providers{alpha, beta, gamma}, archive(), std::move(disconnected),
                                             UsageStoreIntervals{60, 300, 900}, environment);
        return *store;
    }

    // Advances the clock by one tick and fires the refresh timer.
    void tick()
    {
        clock.advance(60'000);
        timers.fire(60s);
    }

    QStringList ids() const
    {
        QStringList result;
        for (const auto& s : store->snapshots())
            result.append(s.id);
        return result;
    }

    const ProviderSnapshot* snapshot(const QString& id) const
    {
        for (const auto& s : store->snapshots())
            if (s.id == id)
                return &s;
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults;
    platform::ManualClock clock;
    platform::ManualTimerSource timers;
    platform::RecordingLauncher desktop;
    std::shared_ptr<FakeProvider> alpha;
    std::shared_ptr<FakeProvider> beta;
    std::shared_ptr<FakeProvider> gamma;
    std::unique_ptr<UsageStore> store;
};
