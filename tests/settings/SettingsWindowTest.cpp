#include "SettingsFixture.h"

#include "ledger/LedgerStore.h"
#include "ledger/LedgerStoreRead.h"
#include "usage/UsageState.h"
#include "platform/Clock.h"
#include "platform/Launcher.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/RecordingLauncher.h"
#include "settings/SettingsHeader.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"
#include "settings/Updater.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

using namespace settingstest;

namespace {

testing::Environment* const kSettingsWindowFonts = testing::AddGlobalTestEnvironment(new FontEnvironment);

ProviderSnapshot snapshot(const QString& id, ProviderStatus status, std::optional<double> used)
{
    ProviderSnapshot s;
    s.id = id;
    s.displayName = id.at(0).toUpper() + id.mid(1);
    s.status = status;
    if (used) {
        LimitWindow window;
        window.id = QStringLiteral("week");
        window.label = QStringLiteral("Week");
        window.usedFraction = *used;
        s.windows = {window};
        s.headlineID = window.id;
    }
    return s;
}

class SettingsWindowTest : public PreferencesFixture {
protected:
    SettingsWindowTest() : m_navigation(*m_defaults)
    {
        m_actions.providers = [this] {
            ++m_providerReads;
            return m_providers;
        };
        m_services.launcher = &m_launcher;
        m_services.clock = &m_clock;
        m_services.dataFolder = m_dir.path();
    }
    std::unique_ptr<SettingsWindowController> controller()
    {
        return std::make_unique<SettingsWindowController>(*m_preferences, m_actions, m_updater, m_services, m_navigation);
    }

    SettingsNavigation m_navigation;
    Updater m_updater;
    ProviderActions m_actions;
    SettingsServices m_services;
    QList<ProviderSummary> m_providers{
        provider(QStringLiteral("claude"), QStringLiteral("Claude Code"), account(QStringLiteral("me@example.com"))),
        provider(QStringLiteral("codex"), QStringLiteral("Codex"))};
    int m_providerReads = 0;
    platform::RecordingLauncher m_launcher;
    platform::ManualClock m_clock{QDateTime(QDate(2026, 3, 11), QTime(12, 0), Qt::UTC)};
};

TEST_F(SettingsWindowTest, ShowTwiceMakesOneWindowOnTheRememberedPage)
{
    m_navigation.setTab(SettingsTab::Appearance);
    auto settings = controller();
    EXPECT_EQ(settings->window(), nullptr);
    settings->show();
    QWidget* window = settings->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tallyvane Settings"));
    // The ideal size, where the screen has room for it; never below the smallest.
    const QSize room = window->screen()->availableGeometry().size();
    EXPECT_EQ(window->size(), QSize(1040, 660).boundedTo(room).expandedTo(QSize(920, 560)));
    EXPECT_EQ(window->minimumSize(), QSize(920, 560));
    EXPECT_EQ(settings->view()->currentPage(), settings->view()->page(SettingsTab::Appearance));
    // The accounts are read when the view comes on screen.
    EXPECT_GE(m_providerReads, 1);
    EXPECT_EQ(settings->view()->accounts().size(), 2);

    window->close();
    m_navigation.setTab(SettingsTab::General);
    settings->show();
    EXPECT_EQ(settings->window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(settings->view()->currentPage(), settings->view()->page(SettingsTab::General));
}

TEST_F(SettingsWindowTest, TheTabPillSelectsOnlyWhereAButtonIs)
{
    SettingsTabMenu menu(m_navigation);
    menu.resize(menu.sizeHint());
    const QRectF usage = menu.tabFrames().value(SettingsTab::Usage);
    const QRectF integrations = menu.tabFrames().value(SettingsTab::Integrations);
    ASSERT_FALSE(usage.isEmpty());
    EXPECT_DOUBLE_EQ(integrations.left() - usage.right(), SettingsTabMenu::kSpacing);

    QTest::mouseClick(&menu, Qt::LeftButton, {}, integrations.center().toPoint());
    EXPECT_EQ(m_navigation.tab(), SettingsTab::Integrations);
    EXPECT_EQ(stored(SettingsNavigation::kDefaultsKey), QVariant(QStringLiteral("integrations")));
    // The gap between two buttons and the pill's padding select nothing.
    const QPoint gap(int(usage.right() + 1), int(usage.center().y()));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, gap);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(m_navigation.tab(), SettingsTab::Integrations);
    EXPECT_FALSE(menu.tabAt(QPointF(1.5, usage.center().y())).has_value());
}

TEST_F(SettingsWindowTest, TheRingStripShowsSixRingsWithTheirTooltips)
{
    UsageState usage;
    QList<ProviderSnapshot> snapshots{snapshot(QStringLiteral("claude"), ProviderStatus::needsAuth(), 0.4),
                                      snapshot(QStringLiteral("codex"), ProviderStatus::ok(), 0.425),
                                      snapshot(QStringLiteral("cursor"), ProviderStatus::ok(), std::nullopt)};
    for (int i = 0; i < 5; ++i)
        snapshots << snapshot(QStringLiteral("extra%1").arg(i), ProviderStatus::ok(), 0.1);
    usage.setSnapshots(snapshots);
    RingStrip strip(usage, m_clock);
    EXPECT_EQ(strip.shownSnapshots().size(), 6);
    EXPECT_EQ(strip.sizeHint(), QSize(6 * 24 + 5 * 8, 24));
    EXPECT_EQ(RingStrip::tooltip(snapshots[0]), QStringLiteral("Claude: needs signing in"));
    EXPECT_EQ(RingStrip::tooltip(snapshots[1]), QStringLiteral("Codex: 43% used"));
    EXPECT_EQ(RingStrip::tooltip(snapshots[2]), QStringLiteral("Cursor: no reading"));
    strip.resize(strip.sizeHint());
    EXPECT_EQ(strip.tooltipAt(QPoint(24 + 8 + 12, 12)), QStringLiteral("Codex: 43% used"));
    EXPECT_TRUE(strip.tooltipAt(QPoint(24 + 4, 12)).isEmpty());

    // Without the usage state the bar has no strip.
    EXPECT_EQ(SettingsTabBar(m_navigation, nullptr, &m_clock).ringStrip(), nullptr);
    EXPECT_NE(SettingsTabBar(m_navigation, &usage, &m_clock).ringStrip(), nullptr);
}

TEST_F(SettingsWindowTest, TheShortcutsPageListsTheFeaturesThatAreOn)
{
    QList<QList<input::ShortcutFeature>> made;
    m_services.shortcutsSection = [&made](const QList<input::ShortcutFeature>& features) {
        made << features;
        return new QLabel(QStringLiteral("shortcuts"));
    };
    m_preferences->setWorkspaceEnabled(false);
    SettingsView view(*m_preferences, m_actions, m_updater, m_services, m_navigation, false);
    view.page(SettingsTab::Shortcuts);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.last().isEmpty());
    m_preferences->setSpacesEnabled(true);
    m_preferences->setWorkspaceEnabled(true);
    EXPECT_EQ(made.last(), (QList<input::ShortcutFeature>{input::ShortcutFeature::workspace, input::ShortcutFeature::spaces}));
}

TEST_F(SettingsWindowTest, TheUsagePageFollowsAFocusedDayAndNeedsALedger)
{
    {
        SettingsView view(*m_preferences, m_actions, m_updater, m_services, m_navigation, false);
        QStringList texts;
        for (const QLabel* label : view.page(SettingsTab::Usage)->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Usage history isn't available.")));
    }
    LedgerStore::Options options;
    options.read = [](const QString&, const QDateTime&, const LedgerCalendar&) { return LedgerRead{}; };
    LedgerStore ledger(m_dir.filePath(QStringLiteral("ledger.json")), m_clock, options);
    m_services.ledger = &ledger;
    m_navigation.setTab(SettingsTab::Spaces);
    SettingsView view(*m_preferences, m_actions, m_updater, m_services, m_navigation, false);
    ledger.setFocusedDay(QDate());
    EXPECT_EQ(m_navigation.tab(), SettingsTab::Spaces);
    ledger.setFocusedDay(QDate(2026, 3, 10));
    EXPECT_EQ(m_navigation.tab(), SettingsTab::Usage);
    EXPECT_EQ(stored(SettingsNavigation::kDefaultsKey), QVariant(QStringLiteral("usage")));
}

TEST_F(SettingsWindowTest, ComingBackToTheAppRereadsAccountsLoginAndPermission)
{
    int permissionReads = 0;
    m_services.refreshPermission = [&] { ++permissionReads; };
    SettingsView view(*m_preferences, m_actions, m_updater, m_services, m_navigation, false);
    EXPECT_TRUE(view.accounts().isEmpty());
    m_autostart.setState(true);
    view.refresh();
    EXPECT_EQ(view.accounts().size(), 2);
    EXPECT_TRUE(m_preferences->launchAtLogin());
    EXPECT_EQ(permissionReads, 1);
}

TEST_F(SettingsWindowTest, EveryPageLaysOutWithoutOverlap)
{
    UsageState usage;
    usage.setSnapshots({snapshot(QStringLiteral("claude"), ProviderStatus::ok(), 0.42),
                        snapshot(QStringLiteral("codex"), ProviderStatus::needsAuth(), std::nullopt)});
    m_services.usage = &usage;
    m_services.captureSection = [] {
        auto* section = new QLabel(QStringLiteral("Capture"));
        return section;
    };
    LedgerStore::Options options;
    options.read = [](const QString&, const QDateTime&, const LedgerCalendar&) { return LedgerRead{}; };
    LedgerStore ledger(m_dir.filePath(QStringLiteral("ledger.json")), m_clock, options);
    m_services.ledger = &ledger;
    auto settings = controller();
    settings->show();
    for (const SettingsTab tab : SettingsTab::allCases()) {
        m_navigation.setTab(tab);
        for (const QSize size : {QSize(1040, 660), QSize(920, 560)}) {
            const QStringList faults = layoutFaultsAt(*settings->window(), size);
            EXPECT_TRUE(faults.isEmpty()) << tab.rawValue().toStdString() << "\n"
                                          << faults.join(QLatin1Char('\n')).toStdString();
        }
        settings->window()->resize(1040, 660);
        QApplication::processEvents();
        savePng(*settings->window(), tab.rawValue());
    }
}

} // namespace

namespace {

// The build writes the notices beside the executable, one part per library of the list.
TEST(ThirdPartyNoticesTest, AreShippedBesideTheAppWithEveryListedLibrary)
{
    QFile list(QDir::cleanPath(QStringLiteral(TV_TEST_DATA_DIR "/../../../packaging/third-party-libraries.txt")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QFile notices(QStringLiteral(TV_BINARY_DIR "/ThirdPartyNotices.txt"));
    ASSERT_TRUE(notices.open(QIODevice::ReadOnly)) << "no notices beside the executable";
    const QString text = QString::fromUtf8(notices.readAll());
    int libraries = 0;
    for (const QByteArray& raw : list.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('|'));
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        EXPECT_TRUE(text.contains(fields.at(0).trimmed() + QStringLiteral("\nLicence: ") + fields.at(2).trimmed()))
            << fields.at(0).toStdString();
        ++libraries;
    }
    EXPECT_GE(libraries, 10);
    // Qt's own notice came from its package.
    EXPECT_TRUE(text.contains(QStringLiteral("The Qt Company"))) << "no Qt copyright notice";
}

} // namespace
