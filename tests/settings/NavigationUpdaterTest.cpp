#include "core/UserDefaults.h"
#include "settings/SettingsNavigation.h"
#include "settings/Updater.h"
#include "settings/SettingsPrinters.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct StoredTab {
    const char* name;
    QVariant stored;  // invalid: no key
    SettingsTab expected;
};

void PrintTo(const StoredTab& c, std::ostream* os)
{
    *os << c.name;
}

class NavigationOpensTest : public ::testing::TestWithParam<StoredTab> {};

TEST_P(NavigationOpensTest, OnTheStoredRawValueElseUsage)
{
    QTemporaryDir dir;
    auto defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    if (GetParam().stored.isValid())
        defaults->setValue(SettingsNavigation::kDefaultsKey, GetParam().stored);
    SettingsNavigation navigation(*defaults);
    EXPECT_EQ(navigation.tab(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stored, NavigationOpensTest,
    ::testing::Values(StoredTab{"absent", QVariant(), SettingsTab::Usage},
                      StoredTab{"empty", QVariant(QString()), SettingsTab::Usage},
                      StoredTab{"wrongCase", QVariant(QStringLiteral("Usage")), SettingsTab::Usage},
                      StoredTab{"notAString", QVariant(3), SettingsTab::Usage},
                      StoredTab{"integrations", QVariant(QStringLiteral("integrations")), SettingsTab::Integrations},
                      StoredTab{"general", QVariant(QStringLiteral("general")), SettingsTab::General}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsNavigationTest, EveryChoiceIsStoredAndReopensAfterARelaunch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        auto defaults = openUserDefaults(path);
        SettingsNavigation navigation(*defaults);
        navigation.setTab(SettingsTab::Shortcuts);
        EXPECT_EQ(defaults->value(SettingsNavigation::kDefaultsKey), QVariant(QStringLiteral("shortcuts")));
        // An unchanged choice is written again.
        defaults->remove(SettingsNavigation::kDefaultsKey);
        navigation.setTab(SettingsTab::Shortcuts);
        EXPECT_EQ(defaults->value(SettingsNavigation::kDefaultsKey), QVariant(QStringLiteral("shortcuts")));
        defaults->sync();
    }
    auto defaults = openUserDefaults(path);
    EXPECT_EQ(SettingsNavigation(*defaults).tab(), SettingsTab::Shortcuts);
}

#if TV_UPDATER
// An update framework that records what it was asked.
struct RecordingFramework final : Updater::Framework {
    int* checks;
    bool* automaticChecks;
    bool* automaticDownloads;
    void checkForUpdates() override { ++*checks; }
    bool automaticallyChecks() const override { return *automaticChecks; }
    void setAutomaticallyChecks(bool on) override { *automaticChecks = on; }
    void setAutomaticallyDownloads(bool on) override { *automaticDownloads = on; }
};

const QString kFeed = QStringLiteral("https://updates.example.com/updates/stable/appcast.xml");
const QString kKey = QStringLiteral("MCowBQYDK2VwAyEAabcdefghijklmnopqrstuvwxyz0123456789AB=");

QVariantMap completeInfo()
{
    return {{Updater::kFeedKey, kFeed},
            {Updater::kPublicKeyKey, kKey},
            {Updater::kEnvironmentKey, QStringLiteral("production")},
            {Updater::kRequireSignedFeedKey, true},
            {Updater::kVerifyBeforeExtractionKey, true}};
}

struct Configuration {
    const char* name;
    QString key;
    QVariant value;  // invalid: the key is removed
    bool complete;
};

void PrintTo(const Configuration& c, std::ostream* os)
{
    *os << c.name;
}

class UpdaterConfigurationTest : public ::testing::TestWithParam<Configuration> {};

TEST_P(UpdaterConfigurationTest, IsCompleteOnlyWithEveryValueOfItsType)
{
    QVariantMap info = completeInfo();
    if (!GetParam().key.isEmpty()) {
        if (GetParam().value.isValid())
            info.insert(GetParam().key, GetParam().value);
        else
            info.remove(GetParam().key);
    }
    EXPECT_EQ(Updater::configurationIsComplete(info, kFeed, kKey), GetParam().complete);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterConfigurationTest,
    ::testing::Values(
        Configuration{"complete", {}, {}, true},
        Configuration{"noFeed", Updater::kFeedKey, {}, false},
        Configuration{"otherFeed", Updater::kFeedKey, QStringLiteral("https://elsewhere.example/appcast.xml"), false},
        Configuration{"otherKey", Updater::kPublicKeyKey, QStringLiteral("AAAA"), false},
        Configuration{"capitalProduction", Updater::kEnvironmentKey, QStringLiteral("Production"), false},
        Configuration{"signedFeedAsText", Updater::kRequireSignedFeedKey, QStringLiteral("YES"), false},
        Configuration{"unsignedFeed", Updater::kRequireSignedFeedKey, false, false},
        Configuration{"noVerification", Updater::kVerifyBeforeExtractionKey, false, false},
        Configuration{"verificationMissing", Updater::kVerifyBeforeExtractionKey, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdaterTest, ALinuxBuildIsUnavailableAndTouchesNothing)
{
    int made = 0;
    // Even a complete configuration is unavailable without an update framework.
    Updater updater(completeInfo(), {}, kFeed, kKey);
    EXPECT_FALSE(updater.isAvailable());
    EXPECT_EQ(updater.outcome(), Updater::Outcome::idle());
    EXPECT_EQ(updater.outcome().message(), std::nullopt);
    updater.checkNow();
    EXPECT_EQ(updater.outcome(), Updater::Outcome::disabled());
    EXPECT_EQ(updater.outcome().message(), QStringLiteral("Automatic updates are currently unavailable."));
    updater.setAutomaticallyUpdates(true);
    EXPECT_FALSE(updater.automaticallyUpdates());

    // A framework with an incomplete configuration is never made.
    Updater incomplete({}, [&made]() -> std::unique_ptr<Updater::Framework> {
        ++made;
        return nullptr;
    }, kFeed, kKey);
    incomplete.checkNow();
    incomplete.setAutomaticallyUpdates(true);
    EXPECT_FALSE(incomplete.automaticallyUpdates());
    EXPECT_EQ(made, 0);
}

TEST(UpdaterTest, AnAvailableUpdaterChecksAndReportsEachAnswer)
{
    int checks = 0;
    bool automaticChecks = false;
    bool automaticDownloads = false;
    Updater updater(completeInfo(), [&]() -> std::unique_ptr<Updater::Framework> {
        auto framework = std::make_unique<RecordingFramework>();
        framework->checks = &checks;
        framework->automaticChecks = &automaticChecks;
        framework->automaticDownloads = &automaticDownloads;
        return framework;
    }, kFeed, kKey);
    ASSERT_TRUE(updater.isAvailable());

    updater.checkNow();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(updater.outcome().message(), QString::fromUtf8("Checking\u2026"));

    // The switch writes both flags together.
    updater.setAutomaticallyUpdates(true);
    EXPECT_TRUE(automaticChecks);
    EXPECT_TRUE(automaticDownloads);
    EXPECT_TRUE(updater.automaticallyUpdates());
    updater.setAutomaticallyUpdates(false);
    EXPECT_FALSE(automaticChecks);
    EXPECT_FALSE(automaticDownloads);

    // Answers apply on the updater's own thread, in a later turn of the loop.
    updater.didFindValidUpdate(QStringLiteral("2.3.0"));
    EXPECT_EQ(updater.outcome(), Updater::Outcome::checking());
    QCoreApplication::processEvents();
    EXPECT_EQ(updater.outcome().message(), QStringLiteral("Version 2.3.0 is available."));
    updater.didAbort(Updater::kUnreachableCode, QStringLiteral("The network is down."));
    QCoreApplication::processEvents();
    EXPECT_EQ(updater.outcome(), Updater::Outcome::unreachable());
    EXPECT_EQ(updater.outcome().message(),
              QString::fromUtf8("Couldn't reach the update server. Tallyvane will try again on its own \u2014 nothing "
                                "is wrong with this copy."));
    updater.didAbort(1001, QStringLiteral("The update is improperly signed."));
    QCoreApplication::processEvents();
    EXPECT_EQ(updater.outcome().message(), QStringLiteral("The update is improperly signed."));
    const QDateTime at(QDate(2026, 3, 11), QTime(12, 0), Qt::UTC);
    updater.didNotFindUpdate(at);
    QCoreApplication::processEvents();
    EXPECT_EQ(updater.outcome(), Updater::Outcome::upToDate(at));
    EXPECT_EQ(updater.outcome().message(), QStringLiteral("Tallyvane is up to date."));
}
#else
TEST(UpdaterTest, ALinuxBuildIsUnavailableAndTouchesNothing)
{
    // Built without an update framework: unavailable, and "Check now" says so.
    Updater updater;
    EXPECT_FALSE(updater.isAvailable());
    EXPECT_EQ(updater.outcome(), Updater::Outcome::idle());
    EXPECT_EQ(updater.outcome().message(), std::nullopt);
    for (int round = 0; round < 3; ++round) {
        updater.checkNow();
        EXPECT_EQ(updater.outcome(), Updater::Outcome::disabled());
        EXPECT_EQ(updater.outcome().message(), QStringLiteral("Automatic updates are currently unavailable."));
    }
    updater.setAutomaticallyUpdates(true);
    EXPECT_FALSE(updater.automaticallyUpdates());
}
#endif

TEST(UpdaterTest, OutcomesAreEqualOnlyWithEqualPayloads)
{
    const QDateTime at(QDate(2026, 3, 11), QTime(12, 0), Qt::UTC);
    EXPECT_NE(Updater::Outcome::upToDate(at), Updater::Outcome::upToDate(at.addSecs(1)));
    EXPECT_EQ(Updater::Outcome::idle(), Updater::Outcome::idle());
    EXPECT_NE(Updater::Outcome::found(QStringLiteral("2.3.0")), Updater::Outcome::found(QStringLiteral("2.3.1")));
    EXPECT_NE(Updater::Outcome::found(QStringLiteral("x")), Updater::Outcome::failed(QStringLiteral("x")));
}

TEST(UpdaterTest, TheVersionIsTheBuildsTextElseAQuestionMark)
{
    EXPECT_EQ(appVersionFrom({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.2.8")}}),
              QStringLiteral("2.2.8"));
    EXPECT_EQ(appVersionFrom({}), QStringLiteral("?"));
    EXPECT_EQ(appVersionFrom({{QStringLiteral("CFBundleShortVersionString"), 228}}), QStringLiteral("?"));
    EXPECT_NE(appVersion(), QStringLiteral("?"));
}

} // namespace
