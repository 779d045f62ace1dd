// The settings window and the welcome tour from the keyboard alone: each opens with a control
// focused, every control that takes the focus shows a ring (its pixels differ from how it
// looks without the focus), Tab reaches every page's controls, the page tabs and the tour's
// features answer the arrows, and Escape or Ctrl+W closes the window.
#include "SettingsFixture.h"

#include "ledger/LedgerStore.h"
#include "ledger/LedgerStoreRead.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/RecordingLauncher.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsHeader.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"
#include "settings/Updater.h"
#include "settings/WelcomeWindow.h"
#include "ui/ApplicationLook.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace settingstest;

namespace {

testing::Environment* const kKeyboardFonts = testing::AddGlobalTestEnvironment(new FontEnvironment);

QImage drawn(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The focus ring shows: the widget drawn with the focus differs from it drawn once the
// focus has gone elsewhere.
bool ringShows(QWidget* focused, QWidget* elsewhere)
{
    const QImage with = drawn(focused);
    elsewhere->setFocus(Qt::TabFocusReason);
    const QImage without = drawn(focused);
    focused->setFocus(Qt::TabFocusReason);
    return with != without;
}

class KeyboardTest : public PreferencesFixture {
protected:
    KeyboardTest() : m_navigation(*m_defaults)
    {
        Palette::installApplicationLook();
        m_actions.providers = [this] { return m_providers; };
        m_services.launcher = &m_launcher;
        m_services.clock = &m_clock;
        m_services.dataFolder = m_dir.path();
        LedgerStore::Options options;
        options.read = [](const QString&, const QDateTime&, const LedgerCalendar&) { return LedgerRead{}; };
        m_ledger = std::make_unique<LedgerStore>(m_dir.filePath(QStringLiteral("ledger.json")), m_clock, options);
        m_services.ledger = m_ledger.get();
    }

    SettingsNavigation m_navigation;
    Updater m_updater;
    ProviderActions m_actions;
    SettingsServices m_services;
    QList<ProviderSummary> m_providers{
        provider(QStringLiteral("claude"), QStringLiteral("Claude Code"), account(QStringLiteral("me@example.com"))),
        provider(QStringLiteral("codex"), QStringLiteral("Codex"))};
    platform::RecordingLauncher m_launcher;
    platform::ManualClock m_clock{QDateTime(QDate(2026, 3, 11), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<LedgerStore> m_ledger;
};

TEST_F(KeyboardTest, SettingsOpenOnThePageTabsAndTabReachesEveryPage)
{
    m_navigation.setTab(SettingsTab::Usage);
    SettingsWindowController settings(*m_preferences, m_actions, m_updater, m_services, m_navigation);
    settings.show();
    QWidget* window = settings.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    SettingsTabMenu* tabs = settings.view()->tabBar()->tabMenu();
    EXPECT_EQ(QApplication::focusWidget(), tabs);

    // Page by page with the arrows; on each, Tab goes into the page and on through every
    // control that takes the focus, each ringed, until it comes back to the tabs.
    const QList<SettingsTab> all = SettingsTab::allCases();
    for (qsizetype index = 0; index < all.size(); ++index) {
        const SettingsTab tab = all.at(index);
        SCOPED_TRACE(tab.rawValue().toStdString());
        ASSERT_EQ(QApplication::focusWidget(), tabs);
        if (index > 0)
            QTest::keyClick(tabs, Qt::Key_Right);
        ASSERT_EQ(m_navigation.tab(), tab);
        QWidget* page = settings.view()->currentPage();
        EXPECT_TRUE(ringShows(tabs, page->focusWidget() ? page->focusWidget() : window));

        int reached = 0;
        for (int step = 0; step < 80; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            if (focus == tabs)
                break;
            ASSERT_TRUE(page->isAncestorOf(focus)) << "the focus left the page for "
                                                   << focus->metaObject()->className();
            ++reached;
            EXPECT_TRUE(ringShows(focus, tabs)) << "no visible focus on " << focus->metaObject()->className() << " "
                                                << focus->accessibleName().toStdString();
        }
        EXPECT_EQ(QApplication::focusWidget(), tabs) << "Tab never came back to the page tabs";
        // Without the input library's sections these two pages are notices with no control.
        if (tab != SettingsTab::Spaces && tab != SettingsTab::Shortcuts) {
            EXPECT_GT(reached, 0) << "no control of the page takes the focus";
        }
    }
    // Home and End: the first and last pages.
    QTest::keyClick(tabs, Qt::Key_Home);
    EXPECT_EQ(m_navigation.tab(), SettingsTab::Usage);
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(m_navigation.tab(), SettingsTab::Usage);
    QTest::keyClick(tabs, Qt::Key_End);
    EXPECT_EQ(m_navigation.tab(), SettingsTab::General);
}

TEST_F(KeyboardTest, SpaceOnAFocusedSwitchOrSegmentChangesWhatTheRingShows)
{
    m_navigation.setTab(SettingsTab::Appearance);
    SettingsWindowController settings(*m_preferences, m_actions, m_updater, m_services, m_navigation);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings.window(), 20000));
    QWidget* page = settings.view()->currentPage();
    // The first switch and the first segment of the page, reached with Tab.
    SettingsSwitch* toggle = nullptr;
    SegmentButton* segment = nullptr;
    for (int step = 0; step < 80 && !(toggle && segment); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (!toggle)
            toggle = qobject_cast<SettingsSwitch*>(focus);
        if (!segment)
            segment = qobject_cast<SegmentButton*>(focus);
    }
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(segment, nullptr);
    ASSERT_TRUE(page->isAncestorOf(toggle) && page->isAncestorOf(segment));
    toggle->setFocus(Qt::TabFocusReason);
    const bool was = toggle->isChecked();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_NE(toggle->isChecked(), was);
    EXPECT_TRUE(ringShows(toggle, segment));
    // A chosen segment (filled green) shows its ring too.
    segment->setFocus(Qt::TabFocusReason);
    QTest::keyClick(segment, Qt::Key_Space);
    EXPECT_TRUE(segment->isChecked());
    EXPECT_TRUE(ringShows(segment, toggle));
}

// Every choice group of every page: with its second choice chosen, Tab through the page stops
// once in the group, on that choice; Right there chooses the next, and Tab comes back to it.
TEST_F(KeyboardTest, TabStopsOnTheChosenChoiceOfEveryGroup)
{
    SettingsWindowController settings(*m_preferences, m_actions, m_updater, m_services, m_navigation);
    settings.show();
    QWidget* window = settings.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    SettingsTabMenu* tabs = settings.view()->tabBar()->tabMenu();
    int groupsSeen = 0;
    for (const SettingsTab tab : SettingsTab::allCases()) {
        SCOPED_TRACE(tab.rawValue().toStdString());
        m_navigation.setTab(tab);
        QWidget* page = settings.view()->currentPage();
        QList<QButtonGroup*> groups;
        for (QButtonGroup* group : page->findChildren<QButtonGroup*>())
            if (group->buttons().size() > 2 && group->buttons().first()->isVisibleTo(page))
                groups << group;
        for (int round = 0; round < 2; ++round) {
            QHash<QButtonGroup*, QList<QAbstractButton*>> stops;
            tabs->setFocus(Qt::TabFocusReason);
            for (int step = 0; step < 80; ++step) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* focus = QApplication::focusWidget();
                if (focus == tabs)
                    break;
                for (QButtonGroup* group : groups)
                    if (auto* button = qobject_cast<QAbstractButton*>(focus); button && group->buttons().contains(button))
                        stops[group] << button;
            }
            for (QButtonGroup* group : groups) {
                const QString choice = group->checkedButton() ? group->checkedButton()->text() : QString();
                SCOPED_TRACE(choice.toStdString());
                if (round == 0) {
                    // Another choice than the first: a stop on the first is a stop on the wrong one.
                    group->buttons().at(1)->click();
                    continue;
                }
                ASSERT_EQ(stops.value(group).size(), 1);
                EXPECT_EQ(stops.value(group).first(), group->buttons().at(1));
                stops.value(group).first()->setFocus(Qt::TabFocusReason);
                QTest::keyClick(stops.value(group).first(), Qt::Key_Right);
                EXPECT_EQ(group->checkedButton(), group->buttons().at(2));
                EXPECT_EQ(QApplication::focusWidget(), group->buttons().at(2));
                ++groupsSeen;
            }
        }
    }
    // Show, Edge and App icon on the Appearance page at least.
    EXPECT_GE(groupsSeen, 3);
}

TEST_F(KeyboardTest, EscapeAndControlWCloseSettings)
{
    SettingsWindowController settings(*m_preferences, m_actions, m_updater, m_services, m_navigation);
    for (const auto& key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        settings.show();
        QWidget* window = settings.window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
        // From inside a page, wherever the focus is.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        EXPECT_FALSE(window->isVisible()) << QKeySequence(key).toString().toStdString();
    }
}

TEST_F(KeyboardTest, TheTourOpensOnItsFeatureListAndClosesWithEscapeOrControlW)
{
    WelcomeWindowController welcome(*m_preferences);
    int settingsAsked = 0;
    welcome.onOpenSettings = [&] { ++settingsAsked; };
    welcome.show();
    QWidget* window = welcome.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    WelcomeView* view = welcome.view();
    QAbstractButton* notch = view->featureButton(WelcomeFeature::Notch);
    EXPECT_EQ(QApplication::focusWidget(), notch);
    EXPECT_TRUE(ringShows(notch, view->pageButton(WelcomeFeature::Notch)));

    // Down and Up move through the features and show each one's page.
    QTest::keyClick(notch, Qt::Key_Down);
    EXPECT_EQ(view->selected(), WelcomeFeature::Capture);
    EXPECT_EQ(QApplication::focusWidget(), view->featureButton(WelcomeFeature::Capture));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(view->selected(), WelcomeFeature::Notch);

    // Tab goes on to the page's control; Space presses it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->pageButton(WelcomeFeature::Notch));
    EXPECT_TRUE(ringShows(view->pageButton(WelcomeFeature::Notch), notch));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(settingsAsked, 1);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    welcome.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
