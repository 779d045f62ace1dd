#include "NotchTestSupport.h"


#include "ui/Palette.h"
#include "ledger/LedgerStore.h"
#include "ledger/LedgerStoreRead.h"
#include "ledgerviews/HistoryTexts.h"
#include "tray/MenuBarPanelController.h"
#include "tray/MenuBarPanelModel.h"
#include "tray/MenuBarPanelParts.h"
#include "tray/MenuBarPanelView.h"
#include "ui/StatusRing.h"
#include "usage/UsageTexts.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/OverlayWindows.h"
#include "platform/Timers.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingOverlayWindows.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace notchtest;
using namespace MenuBarPanelParts;

namespace {

// The widgets of a kind that the view shows now (a redraw leaves the old ones hidden until deleted).
template <typename T>
QList<T*> shown(QWidget* parent, QWidget* view)
{
    QList<T*> result;
    for (T* child : parent->findChildren<T*>()) {
        if (child->isVisibleTo(view))
            result.append(child);
    }
    return result;
}

class MenuBarPanelTest : public testing::Test {
protected:
    QTemporaryDir folder;
    platform::ManualClock clock{referenceNow()};
    platform::ManualTimerSource timers;
    platform::RecordingOverlayWindows overlay;
    platform::FakeDesktopSettings desktop;
    LedgerStore ledger{folder.filePath(QStringLiteral("ledger.json")), clock};
    UsageState usage;
    MenuBarPanelModel model{usage, ledger};
    QList<QString> calls;

    void SetUp() override
    {
        model.onOpenNotes = [this](const ProviderSnapshot& s) { calls.append(QStringLiteral("notes ") + s.id); };
        model.onSignIn = [this](const QString& id) { calls.append(QStringLiteral("sign in ") + id); };
        model.onDismiss = [this] { calls.append(QStringLiteral("dismiss")); };
    }

    ProviderSnapshot named(const QString& id, QList<LimitWindow> windows = {},
                           ProviderStatus status = ProviderStatus::ok())
    {
        ProviderSnapshot s = snapshot(id, std::move(windows), status);
        s.displayName = id.toUpper();
        return s;
    }
};

TEST_F(MenuBarPanelTest, WorkingThreadsInReadingOrder)
{
    EXPECT_TRUE(model.working().isEmpty());
    EXPECT_EQ(model.workingSummary(), QStringLiteral("All agents idle"));

    usage.setSnapshots({named(QStringLiteral("codex")), named(QStringLiteral("claude")), named(QStringLiteral("grok"))});
    usage.setSessions({
        {QStringLiteral("claude"), {session(QStringLiteral("claude.1"), AgentSession::State::Busy, 10),
                                    session(QStringLiteral("claude.2"), AgentSession::State::Idle, 5),
                                    session(QStringLiteral("claude.3"), AgentSession::State::Busy, 5)}},
        {QStringLiteral("codex"), {session(QStringLiteral("codex.1"), AgentSession::State::Busy, 1)}},
        // Sessions of a provider without a reading do not count.
        {QStringLiteral("cursor"), {session(QStringLiteral("cursor.1"), AgentSession::State::Busy, 1)}},
    });
    QStringList ids;
    for (const MenuBarPanelModel::WorkingEntry& entry : model.working())
        ids.append(entry.thread.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("codex.1"), QStringLiteral("claude.3"), QStringLiteral("claude.1")}));
    EXPECT_EQ(model.working().first().glyph, usage.snapshots().first().glyph);
    EXPECT_EQ(model.workingSummary(), QStringLiteral("3 agents working"));
}

TEST_F(MenuBarPanelTest, PanelPlacementUnderTheIcon)
{
    const QRect screen(0, 0, 1920, 1080);
    // 1366x768 with a 24-px tray bar at the top or at the bottom.
    const QRect underTopBar(0, 24, 1366, 744);
    const QRect overBottomBar(0, 0, 1366, 744);
    const QSize size(360, 500);
    const QSize tall(360, 850);
    struct Case {
        const char* name;
        QRect icon;
        QSize size;
        QRect visible;
        QRect expected;
    };
    const Case cases[] = {
        {"centred, 6 px below", QRect(950, 0, 20, 24), size, screen, QRect(780, 30, 360, 500)},
        {"near the right side", QRect(1900, 0, 20, 24), size, screen, QRect(1920 - 8 - 360, 30, 360, 500)},
        {"near the left side", QRect(0, 0, 20, 24), size, screen, QRect(8, 30, 360, 500)},
        {"wider than the screen", QRect(950, 0, 20, 24), QSize(2000, 500), screen, QRect(1920 - 8 - 2000, 30, 2000, 500)},
        {"tray at the bottom", QRect(1800, 1056, 24, 24), size, screen, QRect(1552, 1056 - 6 - 500, 360, 500)},
        // Taller than the room on either side: cut to the larger room, 8 px from its edge.
        {"tall, tray at the top", QRect(1300, 0, 24, 24), tall, underTopBar, QRect(998, 30, 360, 768 - 8 - 30)},
        {"tall, tray at the bottom", QRect(1300, 744, 24, 24), tall, overBottomBar, QRect(998, 8, 360, 744 - 6 - 8)},
        {"exactly the room below", QRect(1300, 0, 24, 24), QSize(360, 768 - 30), underTopBar, QRect(998, 30, 360, 738)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = menuBarPanelFrame(c.icon, c.size, c.visible);
        EXPECT_EQ(frame, c.expected);
        EXPECT_LE(frame.bottom(), c.visible.bottom());
    }
    // No screen: no clamp of any kind.
    EXPECT_EQ(menuBarPanelFrame(QRect(1900, 0, 20, 24), tall, std::nullopt), QRect(1730, 30, 360, 850));
}

TEST_F(MenuBarPanelTest, ATallPanelScrollsInsideTheWorkArea)
{
    // A 1366x768 screen under a 24-px tray bar, a counted history, eight providers and four busy agents.
    const QRect workArea(0, 24, 1366, 744);
    LedgerStore::Options options;
    options.read = [](const QString&, const QDateTime&, const LedgerCalendar&) {
        LedgerRead read;
        LedgerSummary summary;
        summary.lifetime.output = 12'345'678;
        summary.lifetime.replies = 4'321;
        summary.activeDays = 40;
        summary.currentStreak = 3;
        summary.lifetimeDollars = 812.5;
        read.summary = summary;
        read.modified = QDateTime::currentDateTimeUtc();
        return read;
    };
    LedgerStore history(folder.filePath(QStringLiteral("history.json")), clock, options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return history.summary().lifetime.replies == 4'321; }, 10000));
    MenuBarPanelModel busyModel(usage, history);
    QList<ProviderSnapshot> snapshots;
    QList<AgentSession> busy;
    for (int i = 0; i < 8; ++i)
        snapshots.append(named(QStringLiteral("p%1").arg(i), {window(QStringLiteral("session"), 0.3),
                                                             window(QStringLiteral("weekly"), 0.6)}));
    for (int i = 0; i < 4; ++i)
        busy.append(session(QStringLiteral("p0.%1").arg(i), AgentSession::State::Busy, i));
    usage.setSnapshots(snapshots);
    usage.setSessions({{QStringLiteral("p0"), busy}});

    MenuBarPanelController controller(
        busyModel, {overlay, timers, clock, desktop, [&](QPoint) { return std::optional<QRect>(workArea); }, {}});
    // Shown three times: every showing builds a fresh view and fits it again.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        controller.show(QRect(1300, 0, 24, 24));
        QWidget* panel = controller.panel();
        MenuBarPanelView* view = controller.view();
        QScrollArea* area = controller.scrollArea();
        ASSERT_TRUE(view && area);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->workingCard()->isVisibleTo(view); }, 5000));
        EXPECT_GT(view->height(), workArea.height()) << "the fixture no longer overflows the screen";
        EXPECT_TRUE(workArea.contains(panel->geometry())) << panel->geometry().top() << " " << panel->geometry().bottom();
        EXPECT_EQ(panel->width(), MenuBarPanelView::panelWidth);

        // Inside the area's viewport, in the panel's coordinates.
        const auto inSight = [&](QWidget* widget) {
            const QRect shown(area->viewport()->mapTo(panel, QPoint()), area->viewport()->size());
            return shown.contains(QRect(widget->mapTo(panel, QPoint()), widget->size()));
        };
        QList<QPushButton*> buttons = view->findChildren<QPushButton*>();
        const auto quit = std::find_if(buttons.begin(), buttons.end(),
                                       [](QPushButton* b) { return b->text() == QStringLiteral("Quit"); });
        ASSERT_NE(quit, buttons.end());
        const QList<QLabel*> labels = view->findChildren<QLabel*>();
        const auto title = std::find_if(labels.begin(), labels.end(),
                                        [](QLabel* l) { return l->text() == QStringLiteral("Tallyvane"); });
        ASSERT_NE(title, labels.end());
        EXPECT_TRUE(inSight(*title));
        EXPECT_FALSE(inSight(*quit));

        // The wheel over the content takes it to its end: Quit comes into sight, the title leaves.
        for (int step = 0; step < 40 && !inSight(*quit); ++step) {
            const QPoint at(area->viewport()->width() / 2, area->viewport()->height() / 2);
            QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &wheel);
        }
        EXPECT_TRUE(inSight(*quit));
        EXPECT_FALSE(inSight(*title));
        controller.dismiss();
        timers.fire(MenuBarPanelController::fadeOut);
    }

    // Content that fits again: no scrolling, the window as tall as the view.
    usage.setSessions({});
    usage.setSnapshots({named(QStringLiteral("claude"))});
    controller.show(QRect(1300, 0, 24, 24));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.view()->workingCard()->isVisibleTo(controller.view()); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.panel()->height() == controller.view()->height(); }, 5000));
    EXPECT_EQ(controller.panel()->geometry().top(), 30);
}

TEST_F(MenuBarPanelTest, ShowDismissEscapeAndFocusLoss)
{
    // No screen: placed without clamping.
    MenuBarPanelController controller(model, {overlay, timers, clock, desktop, [](QPoint) { return std::optional<QRect>(); }, {}});
    EXPECT_TRUE(calls.isEmpty());
    controller.show(QRect(900, 0, 24, 24));
    ASSERT_TRUE(controller.isShowing());
    QWidget* panel = controller.panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), MenuBarPanelView::panelWidth);
    EXPECT_EQ(panel->geometry().top(), 30);
    EXPECT_EQ(panel->geometry().x(), 912 - MenuBarPanelView::panelWidth / 2);

    // Escape closes it and goes no further; the window leaves when its fade ends.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(panel, &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_FALSE(controller.isShowing());
    EXPECT_TRUE(panel->isVisible());
    controller.dismiss();  // a second dismiss does nothing
    timers.fire(MenuBarPanelController::fadeOut);
    EXPECT_FALSE(panel->isVisible());

    // Shown again during a fade-out: the fade's end leaves it on screen.
    controller.show(QRect(900, 0, 24, 24));
    controller.dismiss();
    controller.show(QRect(900, 0, 24, 24));
    timers.fire(MenuBarPanelController::fadeOut);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(controller.isShowing());

    // Another application took the focus.
    controller.applicationActiveChanged(true);
    EXPECT_TRUE(controller.isShowing());
    controller.applicationActiveChanged(false);
    EXPECT_FALSE(controller.isShowing());

    // The view's actions close the panel through the model.
    controller.show(QRect(900, 0, 24, 24));
    model.onDismiss();
    EXPECT_FALSE(controller.isShowing());
}

TEST_F(MenuBarPanelTest, TileWindowsAndTexts)
{
    const LimitWindow session = window(QStringLiteral("session"), 0.456);
    const LimitWindow weekly = window(QStringLiteral("weekly"), 0.7);
    const LimitWindow monthly = window(QStringLiteral("monthly"), 0.2);

    ProviderSnapshot both = named(QStringLiteral("a"), {weekly, session});
    both.headlineID = QStringLiteral("weekly");
    EXPECT_EQ(primaryWindow(both)->id, QStringLiteral("session"));
    EXPECT_EQ(secondaryWindow(both)->id, QStringLiteral("weekly"));
    EXPECT_EQ(subtitle(both, clock.now()), QStringLiteral("46% used"));

    ProviderSnapshot noSession = named(QStringLiteral("b"), {monthly, weekly});
    noSession.headlineID = QStringLiteral("weekly");
    EXPECT_EQ(primaryWindow(noSession)->id, QStringLiteral("weekly"));
    EXPECT_EQ(secondaryWindow(noSession)->id, QStringLiteral("monthly"));

    const ProviderSnapshot one = named(QStringLiteral("c"), {monthly});
    EXPECT_FALSE(secondaryWindow(one));
    const ProviderSnapshot none = named(QStringLiteral("d"));
    EXPECT_FALSE(primaryWindow(none));
    EXPECT_EQ(subtitle(none, clock.now()), QString::fromUtf8("\xE2\x80\x94"));
    EXPECT_EQ(tileToolTip(none, clock.now()), QStringLiteral("Open D's notes"));

    const ProviderSnapshot signedOut = named(QStringLiteral("e"), {session}, ProviderStatus::needsAuth());
    EXPECT_EQ(subtitle(signedOut, clock.now()), QStringLiteral("Click to sign in"));
    EXPECT_EQ(tileToolTip(signedOut, clock.now()), QStringLiteral("Sign in to E"));
    EXPECT_TRUE(ProviderTile(signedOut, std::nullopt, clock, true).bars().isEmpty());
    EXPECT_EQ(ProviderTile(both, std::nullopt, clock, true).bars().size(), 2);

    const ProviderSnapshot failed = named(QStringLiteral("f"), {}, ProviderStatus::error(QStringLiteral("HTTP 503")));
    EXPECT_EQ(tileToolTip(failed, clock.now()), QStringLiteral("Couldn't read usage — HTTP 503\nOpen F's notes"));

    EXPECT_EQ(barColor(0.49), Palette::green());
    EXPECT_EQ(barColor(0.5), Palette::yellow());
    EXPECT_EQ(barColor(0.7), Palette::orange());
    EXPECT_EQ(barColor(1.3), Palette::orange());
}

TEST_F(MenuBarPanelTest, ViewRowsCardsAndActions)
{
    ProviderSnapshot signedOut = named(QStringLiteral("glm"), {}, ProviderStatus::needsAuth());
    usage.setSnapshots({named(QStringLiteral("claude"), {window(QStringLiteral("session"), 0.3)}),
                        named(QStringLiteral("codex")), signedOut});
    MenuBarPanelView view(model, clock, desktop);

    // Three providers: two rows, the second with one tile.
    const QList<ProviderTile*> tiles = shown<ProviderTile>(view.providerRows(), &view);
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(view.providerRows()->layout()->count(), 2);
    EXPECT_FALSE(view.workingCard()->isVisibleTo(&view));
    EXPECT_FALSE(view.spacesCard()->isVisibleTo(&view));
    EXPECT_EQ(view.summaryLabel()->text(), QStringLiteral("All agents idle"));

    // A signed-out tile opens the notes unless a click can sign in; the panel closes either way.
    tiles.at(2)->click();
    EXPECT_EQ(calls, (QList<QString>{QStringLiteral("notes glm"), QStringLiteral("dismiss")}));
    calls.clear();
    signedOut.canSignInByClick = true;
    usage.setSnapshots({signedOut});
    view.refresh();
    shown<ProviderTile>(view.providerRows(), &view).first()->click();
    EXPECT_EQ(calls, (QList<QString>{QStringLiteral("sign in glm"), QStringLiteral("dismiss")}));

    // Five busy threads: four rows under the title.
    QList<AgentSession> busy;
    for (int i = 0; i < 5; ++i)
        busy.append(session(QStringLiteral("claude.%1").arg(i), AgentSession::State::Busy, i));
    usage.setSnapshots({named(QStringLiteral("claude"))});
    usage.setSessions({{QStringLiteral("claude"), busy}});
    view.refresh();
    EXPECT_TRUE(view.workingCard()->isVisibleTo(&view));
    const QList<QWidget*> rows = view.workingRows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](QWidget* row) { return row->isVisibleTo(&view); }), 4);
    EXPECT_EQ(view.summaryLabel()->text(), QStringLiteral("5 agents working"));

    // No ledger replies yet: the prompt.
    const QList<QLabel*> labels = view.ledgerCard()->findChildren<QLabel*>();
    const bool prompt = std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->isVisibleTo(&view) && l->text() == QStringLiteral("Refresh to count every token your agents have spent.");
    });
    EXPECT_TRUE(prompt);
    EXPECT_TRUE(view.refreshButton()->isVisibleTo(&view));
}

// The ledger card's wrapped prompt takes the height of its text at the card's width: the panel
// is as tall as what it shows, no row stretched to fill a taller minimum. Shown three times, with
// one provider more each time.
TEST_F(MenuBarPanelTest, WrappedLedgerTextsLeaveNoEmptySpace)
{
    const QRect workArea(0, 24, 1920, 1056);
    MenuBarPanelController controller(
        model, {overlay, timers, clock, desktop, [&](QPoint) { return std::optional<QRect>(workArea); }, {}});
    QList<ProviderSnapshot> snapshots{named(QStringLiteral("claude"), {window(QStringLiteral("session"), 0.3)})};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        snapshots.append(named(QStringLiteral("p%1").arg(round), {}, ProviderStatus::needsAuth()));
        usage.setSnapshots(snapshots);
        controller.show(QRect(900, 0, 24, 24));
        MenuBarPanelView* view = controller.view();
        ASSERT_TRUE(view);
        ASSERT_EQ(shown<ProviderTile>(view->providerRows(), view).size(), round + 2);
        const QList<QLabel*> labels = view->ledgerCard()->findChildren<QLabel*>();
        const auto prompt = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) {
            return l->isVisibleTo(view) && l->text() == QStringLiteral("Refresh to count every token your agents have spent.");
        });
        ASSERT_NE(prompt, labels.end()) << "no prompt in the ledger card";
        EXPECT_EQ((*prompt)->height(), (*prompt)->heightForWidth((*prompt)->width()));
        for (int i = 0; i < view->layout()->count(); ++i) {
            QLayoutItem* item = view->layout()->itemAt(i);
            if (!item->widget() || !item->widget()->isVisibleTo(view))
                continue;
            const int natural = item->hasHeightForWidth() ? item->heightForWidth(item->widget()->width())
                                                          : item->sizeHint().height();
            EXPECT_EQ(item->widget()->height(), natural) << "row " << i << " is stretched";
        }
        EXPECT_EQ(controller.panel()->height(), view->height());
        controller.dismiss();
        timers.fire(MenuBarPanelController::fadeOut);
    }
}

TEST_F(MenuBarPanelTest, AnOpenPanelFollowsTheDesktopsMotionSetting)
{
    usage.setSnapshots({named(QStringLiteral("claude"), {window(QStringLiteral("session"), 0.3)})});
    usage.setSessions({{QStringLiteral("claude"), {session(QStringLiteral("claude.1"), AgentSession::State::Busy, 1)}}});
    MenuBarPanelView view(model, clock, desktop);
    const auto tileAnimates = [&] {
        const QList<ProviderTile*> tiles = shown<ProviderTile>(view.providerRows(), &view);
        return tiles.size() == 1 && tiles.first()->isAnimating();
    };
    auto* mark = view.findChild<TallyvaneBrandMarkView*>();
    ASSERT_NE(mark, nullptr);
    ASSERT_TRUE(tileAnimates());
    EXPECT_TRUE(mark->isTicking());

    // Turned off while the panel shows: the mark stops at once, the tiles on the redraw it asks for.
    desktop.setReduceMotion(true);
    EXPECT_FALSE(mark->isTicking());
    QCoreApplication::processEvents();
    EXPECT_FALSE(tileAnimates());

    desktop.setReduceMotion(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tileAnimates());
    EXPECT_TRUE(mark->isTicking());
}

TEST_F(MenuBarPanelTest, SpacesCard)
{
    std::optional<MenuBarPanelModel::Space> current = MenuBarPanelModel::Space{0, 4};
    bool running = true;
    QList<QString> switches;
    MenuBarPanelModel::Spaces spaces;
    spaces.current = [&] { return current; };
    spaces.isRunning = [&] { return running; };
    spaces.switchInDirection = [&](bool right) {
        switches.append(right ? QStringLiteral("right") : QStringLiteral("left"));
        return true;
    };
    spaces.switchToIndex = [&](int index) {
        switches.append(QString::number(index));
        return false;
    };
    spaces.refresh = [&] { switches.append(QStringLiteral("refresh")); };
    model.setSpaces(spaces);
    bool enabled = false;
    model.spacesEnabled = [&] { return enabled; };
    MenuBarPanelView view(model, clock, desktop);
    EXPECT_FALSE(view.spacesCard()->isVisibleTo(&view));

    enabled = true;
    view.refresh();
    ASSERT_TRUE(view.spacesCard()->isVisibleTo(&view));
    const auto chevrons = [&] { return shown<PanelIconButton>(view.spacesCard(), &view); };
    const auto numbers = [&] {
        QList<QAbstractButton*> result;
        for (QAbstractButton* b : shown<QAbstractButton>(view.spacesCard(), &view))
            if (!qobject_cast<PanelIconButton*>(b))
                result.append(b);
        return result;
    };
    ASSERT_EQ(chevrons().size(), 2);
    EXPECT_FALSE(chevrons().at(0)->isEnabled());
    EXPECT_TRUE(chevrons().at(1)->isEnabled());
    EXPECT_EQ(numbers().size(), 4);
    chevrons().at(1)->click();
    numbers().at(2)->click();  // refused: no refresh
    EXPECT_EQ(switches, (QList<QString>{QStringLiteral("right"), QStringLiteral("refresh"), QStringLiteral("2")}));

    // Not running: the buttons do nothing.
    running = false;
    switches.clear();
    numbers().at(1)->click();
    EXPECT_TRUE(switches.isEmpty());

    current = MenuBarPanelModel::Space{11, 12};
    view.refresh();
    EXPECT_EQ(numbers().size(), 10);
    EXPECT_TRUE(chevrons().at(0)->isEnabled());
    EXPECT_FALSE(chevrons().at(1)->isEnabled());
    current = MenuBarPanelModel::Space{0, 0};
    view.refresh();
    EXPECT_EQ(numbers().size(), 1);
    EXPECT_FALSE(chevrons().at(0)->isEnabled());
    EXPECT_FALSE(chevrons().at(1)->isEnabled());
    current.reset();
    view.refresh();
    EXPECT_FALSE(view.spacesCard()->isVisibleTo(&view));
}

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

// The contrast of what is drawn in a box: the colour painted most (what lies behind) against
// the pixel that stands out most from it.
double contrastIn(const QImage& image, const QRect& box)
{
    QHash<QRgb, int> counts;
    const QRect inside = box & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1;
    const double lb = luminance(background);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double la = luminance(it.key());
        best = std::max(best, (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05));
    }
    return best;
}

QImage drawn(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(MenuBarPanelTest, TileLabelsReadAtFourAndAHalfToOneAndALoneTileIsHalfTheRow)
{
    // Three providers: the lone tile of the second row is as wide as the others.
    const QDateTime now = referenceNow();
    usage.setSnapshots({named(QStringLiteral("claude"), {window(QStringLiteral("session"), 0.3, now.addSecs(7200)),
                                                         window(QStringLiteral("weekly"), 0.6, now.addDays(3))}),
                        named(QStringLiteral("codex"), {window(QStringLiteral("session"), 0.1)}),
                        named(QStringLiteral("grok"), {window(QStringLiteral("weekly"), 0.8, now.addSecs(600))})});
    MenuBarPanelView view(model, clock, desktop);
    view.setPaintsFrame(true);
    view.show();
    view.adjustSize();
    const QList<ProviderTile*> tiles = shown<ProviderTile>(view.providerRows(), &view);
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles.at(0)->width(), ProviderTile::preferredWidth);
    EXPECT_EQ(tiles.at(1)->width(), ProviderTile::preferredWidth);
    EXPECT_EQ(tiles.at(2)->width(), ProviderTile::preferredWidth);
    EXPECT_EQ(tiles.at(2)->x(), tiles.at(0)->x());

    // On the pixels: each bar's label row (the window's name and its countdown) and the
    // subtitle beside the ring, without the name.
    for (ProviderTile* tile : tiles) {
        const QImage image = drawn(tile);
        for (int i = 0; i < tile->bars().size(); ++i) {
            const QRectF bar = tile->barRect(i);
            const QRect labels(int(bar.left()), int(bar.top()), int(bar.width()), int(bar.height()) - 7);
            EXPECT_GE(contrastIn(image, labels), 4.5) << tile->snapshot().id.toStdString() << " bar " << i;
        }
    }
    ProviderSnapshot unnamed = named(QStringLiteral("x"), {window(QStringLiteral("session"), 0.42)});
    unnamed.displayName.clear();
    ProviderTile tile(unnamed, std::nullopt, clock, true);
    tile.resize(tile.sizeHint());
    const QImage image = drawn(&tile);
    EXPECT_GE(contrastIn(image, QRect(62, 12, tile.width() - 62 - 12, 40)), 4.5) << "subtitle";
}

// A tile never shows a reading as current when it is not: the subtitle keeps the reading and
// its age (broken after the dot only, never inside the age), and the failure line, in the words
// of the ring's card, says what failed and when the provider is asked again.
TEST_F(MenuBarPanelTest, ATileSaysWhyItsReadingIsNotCurrent)
{
    const QDateTime now = clock.now();
    const QString dot = QString(QChar(0x00A0)) + QChar(0x00B7) + QLatin1Char(' ');
    const auto kept = [](QString text) { return text.replace(QLatin1Char(' '), QChar(0x00A0)); };
    ProviderSnapshot current = named(QStringLiteral("grok"), {window(QStringLiteral("credits"), 0.95)});
    current.readAt = now.addSecs(-30);
    current.oldAfter = now.addSecs(30);
    ProviderSnapshot old = current;
    old.readAt = now.addSecs(-420);
    old.oldAfter = now.addSecs(-360);
    ProviderSnapshot failing = current;
    failing.notice = QStringLiteral("Couldn't read usage — the service had an error. It's asked again at the next refresh.");
    ProviderSnapshot failingOld = old;
    failingOld.notice = QStringLiteral("Couldn't read usage — the usage server couldn't be reached.");
    ProviderSnapshot paused = current;
    paused.resumesAt = now.addSecs(120);
    ProviderSnapshot pausedOver = paused;
    pausedOver.resumesAt = now.addSecs(-1);
    const ProviderSnapshot noReading = named(QStringLiteral("glm"), {}, ProviderStatus::error(QStringLiteral("HTTP 503")));
    const ProviderSnapshot refused = named(QStringLiteral("claude"), {}, ProviderStatus::accessDenied());
    ProviderSnapshot signInBeside = old;
    signInBeside.status = ProviderStatus::needsAuth();
    signInBeside.notice = QStringLiteral("Sign in again.");
    const ProviderSnapshot unmetered =
        named(QStringLiteral("opencode"), {}, ProviderStatus::unsupported(QStringLiteral("Nothing metered yet")));

    struct Case {
        const char* name;
        ProviderSnapshot snapshot;
        QString subtitle;
        std::optional<QString> failure;
    };
    const Case cases[] = {
        {"current", current, QStringLiteral("95% used"), std::nullopt},
        {"old", old, QStringLiteral("95% used") + dot + kept(QStringLiteral("7 min ago")), std::nullopt},
        {"failing", failing, QStringLiteral("95% used"), *failing.notice},
        {"failing and old", failingOld, QStringLiteral("95% used") + dot + kept(QStringLiteral("7 min ago")),
         *failingOld.notice},
        {"paused", paused, QStringLiteral("95% used"), pauseNotice(*paused.resumesAt, now)},
        {"pause over", pausedOver, QStringLiteral("95% used"), std::nullopt},
        {"no reading", noReading, QString::fromUtf8("\xE2\x80\x94"), QStringLiteral("Couldn't read usage — HTTP 503")},
        {"refused", refused, QString::fromUtf8("\xE2\x80\x94"), refused.statusMessage()},
        {"sign-in beside a reading", signInBeside, QStringLiteral("Click to sign in"), std::nullopt},
        {"nothing metered", unmetered, QStringLiteral("Nothing metered yet"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subtitle(c.snapshot, now), c.subtitle);
        ProviderTile tile(c.snapshot, std::nullopt, clock, true);
        tile.resize(ProviderTile::preferredWidth, tile.sizeHint().height());
        const ProviderTile::Texts texts = tile.texts();
        // Drawn whole: an age is never cut inside, whatever line it goes on.
        if (c.subtitle.contains(kept(QStringLiteral("7 min ago")))) {
            const QStringList& lines = texts.subtitle.lines;
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.contains(kept(QStringLiteral("7 min ago")));
            })) << lines.join(QLatin1Char('|')).toStdString();
        }
        const QString shown = texts.failure.lines.join(QLatin1Char(' '));
        if (c.failure) {
            // In full; only a sentence past four lines is cut on the last (the help text has it whole).
            if (texts.failure.elided) {
                EXPECT_EQ(texts.failure.lines.size(), 4);
                EXPECT_TRUE(c.failure->startsWith(shown.left(shown.size() - 1).trimmed())) << shown.toStdString();
            } else {
                EXPECT_EQ(shown, *c.failure);
            }
            EXPECT_EQ(texts.failure.elided, c.snapshot.status.kind == ProviderStatus::Kind::AccessDenied);
            EXPECT_TRUE(tile.rect().contains(tile.failureRect().toAlignedRect()));
            EXPECT_TRUE(tile.toolTip().contains(c.failure->left(20))) << tile.toolTip().toStdString();
            // On the pixels: orange where the line is.
            const QImage image = drawn(&tile);
            bool orange = false;
            const QRect area = tile.failureRect().toAlignedRect() & image.rect();
            for (int y = area.top(); y <= area.bottom() && !orange; ++y)
                for (int x = area.left(); x <= area.right() && !orange; ++x)
                    orange = QColor(image.pixel(x, y)).hueF() > 0.04 && QColor(image.pixel(x, y)).hueF() < 0.14
                             && QColor(image.pixel(x, y)).saturationF() > 0.6;
            EXPECT_TRUE(orange) << "no failure line on the pixels";
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
            EXPECT_TRUE(tile.failureRect().isEmpty());
        }
    }
}

// Readings change while a control has the focus: the control stays, takes the new reading in
// place and keeps the focus; when providers come or go, the focus stays with its provider's tile.
// Three rounds, the readings changed each time.
TEST_F(MenuBarPanelTest, TheFocusStaysWithItsControlWhileReadingsChange)
{
    QList<ProviderSnapshot> snapshots;
    for (const char* id : {"claude", "codex", "cursor", "grok"})
        snapshots.append(named(QString::fromLatin1(id), {window(QStringLiteral("session"), 0.1)}));
    usage.setSnapshots(snapshots);
    MenuBarPanelController controller(model, {overlay, timers, clock, desktop,
                                              [](QPoint) { return std::optional<QRect>(QRect(0, 0, 1366, 768)); }, {}});
    controller.show(QRect(900, 0, 24, 24));
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.panel(), 20000));
    MenuBarPanelView* view = controller.view();
    const QList<ProviderTile*> tiles = shown<ProviderTile>(view->providerRows(), view);
    ASSERT_EQ(tiles.size(), 4);
    QPointer<ProviderTile> focused = tiles.at(2);
    focused->setFocus(Qt::TabFocusReason);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        snapshots[2].windows = {window(QStringLiteral("session"), 0.2 * round)};
        snapshots[3].notice = QStringLiteral("Couldn't read usage — round %1.").arg(round);
        usage.setSnapshots(snapshots);
        usage.setSessions({{QStringLiteral("claude"), {session(QStringLiteral("claude.%1").arg(round),
                                                               AgentSession::State::Busy, round)}}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused && focused->snapshot().windows == snapshots[2].windows; }, 5000));
        EXPECT_EQ(shown<ProviderTile>(view->providerRows(), view), tiles) << "tiles made anew";
        EXPECT_EQ(QApplication::focusWidget(), focused.data());
        EXPECT_EQ(subtitle(focused->snapshot(), clock.now()), QStringLiteral("%1% used").arg(20 * round));
        EXPECT_EQ(tiles.at(3)->texts().failure.lines.join(QLatin1Char(' ')), *snapshots[3].notice);
    }

    // A provider comes before the focused one: the focus follows "cursor" to its new tile.
    snapshots.prepend(named(QStringLiteral("antigravity"), {window(QStringLiteral("session"), 0.5)}));
    usage.setSnapshots(snapshots);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<ProviderTile>(view->providerRows(), view).size() == 5; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* tile = qobject_cast<ProviderTile*>(QApplication::focusWidget());
        return tile && tile->snapshot().id == QStringLiteral("cursor");
    }, 5000));
    // And Tab goes on from there in the drawn order.
    const QList<QWidget*> order = view->focusOrder();
    const qsizetype at = order.indexOf(QApplication::focusWidget());
    ASSERT_GE(at, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), order.at(at + 1));
}

// The heat map is a stop of the keyboard: Tab lands on today, the arrows move between days
// within the grid, Return and Space open the day as a click does, and the day is ringed.
TEST_F(MenuBarPanelTest, TheHeatMapWorksFromTheKeyboard)
{
    const QDate today = LedgerCalendar::current().dayOf(clock.now());
    LedgerStore::Options options;
    options.read = [today](const QString&, const QDateTime&, const LedgerCalendar&) {
        LedgerRead read;
        LedgerSummary summary;
        summary.lifetime.output = 5'000;
        summary.lifetime.replies = 12;
        summary.activeDays = 2;
        DayDetail day(today.addDays(-8));
        day.totals.output = 4'000;
        summary.details.insert(day.date, day);
        read.summary = summary;
        read.modified = QDateTime::currentDateTimeUtc();
        return read;
    };
    LedgerStore history(folder.filePath(QStringLiteral("history.json")), clock, options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return history.summary().lifetime.replies == 12; }, 10000));
    MenuBarPanelModel historyModel(usage, history);
    QList<QDate> opened;
    int dismissed = 0;
    historyModel.onOpenDay = [&](const QDate& day) { opened.append(day); };
    MenuBarPanelController controller(historyModel, {overlay, timers, clock, desktop,
                                                     [](QPoint) { return std::optional<QRect>(QRect(0, 0, 1920, 1080)); }, {}});
    historyModel.onDismiss = [&] { ++dismissed; };
    controller.show(QRect(900, 0, 24, 24));
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.panel(), 20000));
    PanelHeatMap* map = controller.view()->calendar();
    ASSERT_TRUE(controller.view()->focusOrder().contains(map));

    const QImage before = drawn(map);
    map->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(map->focusedDay(), today);
    EXPECT_NE(drawn(map), before) << "no ring on the focused day";
    ASSERT_NE(map->tooltip(), nullptr) << "the day's figures do not show";

    struct Step {
        Qt::Key key;
        int days;  // from today
    };
    const Step steps[] = {{Qt::Key_Right, 0}, {Qt::Key_Up, -1}, {Qt::Key_Left, -8}, {Qt::Key_Down, -7},
                          {Qt::Key_Up, -8}};
    for (const Step& step : steps) {
        QTest::keyClick(map, step.key);
        EXPECT_EQ(map->focusedDay(), today.addDays(step.days)) << step.key;
    }
    EXPECT_EQ(map->tooltip()->date(), HistoryTexts::calendarTooltipDate(today.addDays(-8)));
    QTest::keyClick(map, Qt::Key_Return);
    QTest::keyClick(map, Qt::Key_Down);
    QTest::keyClick(map, Qt::Key_Space);
    EXPECT_EQ(opened, (QList<QDate>{today.addDays(-8), today.addDays(-7)}));
    EXPECT_EQ(dismissed, 2);
    // The first square of the grid is as far as Left goes.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(map, Qt::Key_Left);
    EXPECT_GE(*map->focusedDay(), map->gridStart());
    EXPECT_LT(*map->focusedDay(), map->gridStart().addDays(7));
}

TEST_F(MenuBarPanelTest, TheKeyboardReachesEveryControlAndSeesWhereTheFocusIs)
{
    usage.setSnapshots({named(QStringLiteral("claude"), {window(QStringLiteral("session"), 0.3)}),
                        named(QStringLiteral("codex")), named(QStringLiteral("grok"))});
    usage.setSessions({{QStringLiteral("claude"), {session(QStringLiteral("claude.1"), AgentSession::State::Busy, 1),
                                                   session(QStringLiteral("claude.2"), AgentSession::State::Busy, 2)}}});
    MenuBarPanelModel::Spaces spaces;
    spaces.current = [] { return std::optional<MenuBarPanelModel::Space>(MenuBarPanelModel::Space{1, 3}); };
    spaces.isRunning = [] { return true; };
    model.setSpaces(spaces);
    model.spacesEnabled = [] { return true; };
    int settings = 0;
    int quits = 0;
    model.onOpenSettings = [&] { ++settings; };
    model.onQuit = [&] { ++quits; };
    // A short work area: the panel is cut to it and scrolls.
    MenuBarPanelController controller(model, {overlay, timers, clock, desktop,
                                              [](QPoint) { return std::optional<QRect>(QRect(0, 0, 1366, 400)); }, {}});
    controller.show(QRect(900, 0, 24, 24));
    QWidget* panel = controller.panel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, 20000));
    MenuBarPanelView* view = controller.view();

    // Open, the first control has the focus: the settings button.
    const QList<QWidget*> order = view->focusOrder();
    // The gear, the tiles, the history's refresh, the working rows, the chevrons, the Spaces,
    // Explore and Quit (the heat map shows only with a counted history).
    ASSERT_EQ(order.size(), 1 + 3 + 1 + 2 + 2 + 3 + 2);
    EXPECT_EQ(order.mid(5, 2), view->workingRows().mid(0, 2));
    EXPECT_EQ(QApplication::focusWidget(), order.first());

    // Tab goes through them in order, each one ringed while it has the focus (its pixels
    // differ from how it looks without), and the last scrolls into view.
    for (qsizetype i = 0; i < order.size(); ++i) {
        QWidget* expected = order.at(i);
        if (!expected->isEnabled())
            continue;
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }, 5000))
            << "step " << i << ": the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        QWidget* viewport = controller.scrollArea()->viewport();
        EXPECT_TRUE(viewport->rect().contains(QRect(expected->mapTo(viewport, QPoint(0, 0)), expected->size())))
            << "step " << i << " out of view";
        const QImage focused = drawn(expected);
        QTest::keyClick(expected, Qt::Key_Tab);
        const QImage after = drawn(expected);
        EXPECT_NE(focused, after) << "no focus ring on step " << i << " " << expected->metaObject()->className();
    }
    // Return presses the focused button (Quit), as Space does; Space on the settings button opens it.
    QWidget* quit = order.last();
    quit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(quit, Qt::Key_Return);
    EXPECT_EQ(quits, 1);
    order.first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(order.first(), Qt::Key_Space);
    EXPECT_EQ(settings, 1);
}

} // namespace
