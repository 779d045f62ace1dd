#include "ledger/LedgerStore.h"
#include "tray/MenuBarPanelController.h"
#include "tray/MenuBarPanelModel.h"
#include "notch/NotchViewModel.h"
#include "tray/StatusItemController.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/OverlayWindows.h"
#include "platform/Timers.h"
#include "platform/TrayIcon.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingOverlayWindows.h"
#include "platform/testing/RecordingTrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString working = QString::fromUtf8("Tallyvane \xE2\x80\x94 agents working");

class StatusItemTest : public testing::Test {
protected:
    platform::RecordingTrayIcon tray;
    platform::ManualTimerSource timers;
    platform::ManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc())};
    platform::FakeDesktopSettings desktop;
    int settingsOpened = 0;
    QList<int> badges;
    StatusItemController item{{tray, timers, clock, desktop, [] { return QColor(Qt::white); }},
                              [this] { ++settingsOpened; }};

    void SetUp() override
    {
        item.drawSpaceNumberBadge = [this](int number, double side, const QRectF& rect, QPainter* painter) {
            badges.append(number);
            painter->fillRect(rect, Qt::black);
            return side > 0;
        };
    }

    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction* action : item.menu()->actions())
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }
};

TEST_F(StatusItemTest, StatesOfTheIcon)
{
    struct Case {
        const char* name;
        bool working;
        bool reduceMotion;
        std::optional<int> space;
        bool animates;
        bool badge;
    };
    const Case cases[] = {
        {"idle", false, false, std::nullopt, false, false},
        {"working", true, false, std::nullopt, true, false},
        {"working with reduced motion", true, true, std::nullopt, false, false},
        {"Space number", false, false, 3, false, true},
        {"working with a Space number", true, false, 3, false, true},
    };
    item.install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        badges.clear();
        item.isWorking = c.working;
        desktop.setReduceMotion(c.reduceMotion);
        item.spaceNumber = c.space;
        item.updateAnimation();
        EXPECT_EQ(item.isAnimating(), c.animates);
        EXPECT_EQ(timers.count(StatusItemController::frameInterval), c.animates ? 1 : 0);
        EXPECT_EQ(tray.toolTip, c.working ? working : QStringLiteral("Tallyvane"));
        EXPECT_EQ(badges, c.badge ? QList<int>{3} : QList<int>{});
        EXPECT_EQ(tray.lastImage.size(), QSize(36, 36));
    }

    // Each tick draws the turning mark again.
    item.isWorking = true;
    desktop.setReduceMotion(false);
    item.spaceNumber.reset();
    item.updateAnimation();
    const int drawn = tray.imageCount;
    timers.fire(StatusItemController::frameInterval, 3);
    EXPECT_EQ(tray.imageCount, drawn + 3);
    // The desktop turns animations off: the timer stops; on again, it restarts.
    desktop.setReduceMotion(true);
    EXPECT_FALSE(item.isAnimating());
    desktop.setReduceMotion(false);
    EXPECT_TRUE(item.isAnimating());

    // Uninstalled: nothing runs; uninstalling again only stops the timer.
    item.uninstall();
    EXPECT_FALSE(tray.isVisible());
    EXPECT_FALSE(item.isAnimating());
    item.uninstall();
    item.updateAnimation();
    EXPECT_FALSE(item.isAnimating());
}

TEST_F(StatusItemTest, WithAPanelEitherButtonTogglesIt)
{
    QTemporaryDir folder;
    LedgerStore ledger(folder.filePath(QStringLiteral("ledger.json")), clock);
    UsageState usage;
    MenuBarPanelModel model(usage, ledger);
    platform::RecordingOverlayWindows overlay;
    MenuBarPanelController panel(model, {overlay, timers, clock, desktop, {}, [] { return QPoint(500, 10); }});
    item.setPanel(&panel);
    item.install();
    item.install();
    EXPECT_TRUE(tray.isVisible());
    EXPECT_EQ(tray.menu, nullptr);

    tray.click(platform::TrayIcon::Click::Left);
    EXPECT_TRUE(panel.isShowing());
    tray.click(platform::TrayIcon::Click::Right);
    EXPECT_FALSE(panel.isShowing());
    tray.click(platform::TrayIcon::Click::Right);
    EXPECT_TRUE(panel.isShowing());
    tray.click(platform::TrayIcon::Click::Middle);
    EXPECT_TRUE(panel.isShowing());

    item.uninstall();
    EXPECT_FALSE(panel.isShowing());
}

TEST_F(StatusItemTest, WithoutAPanelTheMenuIsRebuiltFromTheLedger)
{
    QTemporaryDir folder;
    LedgerStore ledger(folder.filePath(QStringLiteral("ledger.json")), clock);
    item.setLedger(&ledger);
    item.onExplore = [] {};
    int quits = 0;
    item.onQuit = [&] { ++quits; };
    item.install();
    ASSERT_NE(item.menu(), nullptr);
    EXPECT_EQ(tray.menu, item.menu());

    // No replies counted yet, no Spaces menu.
    EXPECT_EQ(menuTitles(), (QStringList{QStringLiteral("Read Usage History"), QString::fromUtf8("Usage History\xE2\x80\xA6"),
                                         QStringLiteral("-"), QString::fromUtf8("Explore Tallyvane\xE2\x80\xA6"),
                                         QString::fromUtf8("Settings\xE2\x80\xA6"), QStringLiteral("-"),
                                         QStringLiteral("Quit Tallyvane")}));

    // A Spaces menu while the provider gives one.
    item.spacesMenuProvider = [] {
        auto* spaces = new QMenu;
        spaces->addAction(QStringLiteral("Space 1"));
        return spaces;
    };
    Q_EMIT item.menu()->aboutToShow();
    const QStringList titles = menuTitles();
    const qsizetype spaces = titles.indexOf(QStringLiteral("Spaces"));
    ASSERT_GE(spaces, 0);
    EXPECT_EQ(titles.at(spaces + 1), QStringLiteral("-"));
    EXPECT_NE(item.menu()->actions().at(spaces)->menu(), nullptr);

    for (QAction* action : item.menu()->actions()) {
        if (action->text() == QStringLiteral("Quit Tallyvane"))
            action->trigger();
        if (action->text() == QString::fromUtf8("Usage History\xE2\x80\xA6"))
            action->trigger();
    }
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(settingsOpened, 1);
}

// The keys the open menu shows beside its items are the keys that work there; other keys do
// nothing of theirs.
TEST_F(StatusItemTest, TheKeysTheMenuShowsWorkWhileItIsOpen)
{
    int quits = 0;
    item.onQuit = [&] { ++quits; };
    item.install();
    QMenu* menu = item.menu();
    ASSERT_NE(menu, nullptr);
    const auto shortcutOf = [&](const QString& title) {
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action->shortcut();
        return QKeySequence();
    };
    ASSERT_EQ(shortcutOf(QStringLiteral("Quit Tallyvane")), QKeySequence(QStringLiteral("Ctrl+Q")));
    ASSERT_EQ(shortcutOf(QString::fromUtf8("Settings\xE2\x80\xA6")), QKeySequence(QStringLiteral("Ctrl+,")));
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int quits;
        int settings;
    };
    const Case cases[] = {
        {"q alone", Qt::Key_Q, Qt::NoModifier, 0, 0},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, 1, 0},
        {"Ctrl+comma", Qt::Key_Comma, Qt::ControlModifier, 1, 1},
        {"Ctrl+Shift+Q", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = quits + settingsOpened;
        menu->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, 10000));
        QTest::keyClick(menu, c.key, c.modifiers);
        EXPECT_EQ(quits, c.quits);
        EXPECT_EQ(settingsOpened, c.settings);
        if (quits + settingsOpened > before) {
            EXPECT_FALSE(menu->isVisible()) << "the menu stayed open after its item ran";
        }
        menu->close();
    }
}

} // namespace
