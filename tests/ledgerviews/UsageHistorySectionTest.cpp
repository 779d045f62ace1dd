#include "ViewTestSupport.h"

#include "ledgerviews/DayDetailPopover.h"
#include "ledgerviews/HistoryProviderRow.h"
#include "ledgerviews/UsageHistoryChart.h"
#include "ledgerviews/UsageHistoryRows.h"
#include "platform/testing/ManualClock.h"
#include "ledgerviews/LedgerViewPrinters.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTest>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace historytest;
using namespace ledgertest;
using Part = UsageHistorySection::Part;

namespace {

testing::Environment* const kUsageHistorySectionEnvironment = testing::AddGlobalTestEnvironment(new ViewEnvironment);

QString key(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

// Claude Code and Codex this week, and a Claude Code profile the names table does not hold,
// with six priced models.
LedgerSummary richSummary()
{
    const QDate today = testNow().date();
    LedgerDays days;
    days[QStringLiteral("claude")].insert(key(today), dayByModel({{QStringLiteral("claude-sonnet-4-5"), totals(10, 2000)}},
                                                                 {QStringLiteral("claude:a")}));
    days[QStringLiteral("claude")].insert(key(today.addDays(-1)),
                                          dayByModel({{QStringLiteral("claude-sonnet-4-5"), totals(10, 1000)}},
                                                     {QStringLiteral("claude:b")}));
    days[QStringLiteral("codex")].insert(key(today.addDays(-1)), dayByModel({{QStringLiteral("gpt-5.5"), totals(10, 500)}},
                                                                            {QStringLiteral("codex:x")}));
    LedgerDay work;
    int n = 0;
    for (const char* model : {"claude-opus-4-5", "claude-opus-4-1", "claude-sonnet-4-5", "claude-sonnet-4",
                              "claude-haiku-4-5", "claude-3-5-haiku"}) {
        const TokenTotals t = totals(1000, 10 + n++);
        work.byModel.insert(QString::fromLatin1(model), t);
        work.outputByModel.insert(QString::fromLatin1(model), t.output);
        work.totals += t;
    }
    days[QStringLiteral("claude-work")].insert(key(today.addDays(-2)), work);
    return summaryOf(days);
}

class SectionTest : public testing::Test {
protected:
    void make(const LedgerSummary& summary, Part part, const QDateTime& modified = {})
    {
        store = storeWith(summary, clock, dir.filePath(QStringLiteral("Ledger/ledger.json")), modified);
        UsageHistorySection::Environment environment;
        environment.clock = &clock;
        environment.calendar = calendar();
        environment.openUrl = [this](const QUrl& url) { opened << url; };
        section = std::make_unique<UsageHistorySection>(*store, names(), part, environment);
        section->resize(640, 900);
        section->show();
        QApplication::processEvents();
    }

    const UsageHistorySection::Widgets& w() const { return section->widgets(); }

    // Runs scans through a runner that waits for `release` and then answers `failure`.
    void gateScans(std::optional<LedgerStore::Failure> failure)
    {
        store->setRunner([this, failure](const QString&) -> QCoro::Task<std::optional<LedgerStore::Failure>> {
            ++scans;
            if (!released)
                co_await gateFuture;
            co_return failure;
        });
    }
    void release()
    {
        released = true;
        gate.addResult(0);
        gate.finish();
    }

    platform::ManualClock clock{testNow()};
    QTemporaryDir dir;
    std::unique_ptr<LedgerStore> store;
    std::unique_ptr<UsageHistorySection> section;
    QList<QUrl> opened;
    QPromise<int> gate;
    QFuture<int> gateFuture = (gate.start(), gate.future());
    bool released = false;
    int scans = 0;
};

void waitUntilIdle(LedgerStore& store)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !store.isScanning(); }, 10'000));
}

TEST_F(SectionTest, EmptyLedgerWithAnErrorShowsTheErrorThenThePrompt)
{
    make(LedgerSummary(), Part::Activity, clock.now().addSecs(-300));
    gateScans(LedgerStore::Failure::exit(74));
    release();
    section->refresh();
    waitUntilIdle(*store);
    ASSERT_FALSE(store->errorMessage().isEmpty());

    EXPECT_TRUE(w().errorBlock->isVisible());
    EXPECT_EQ(w().errorText->text(), LedgerStore::message(LedgerStore::Failure::exit(74)));
    EXPECT_TRUE(w().retry->isEnabled());
    EXPECT_TRUE(w().emptyText->isVisible());
    EXPECT_EQ(w().emptyText->text(), QStringLiteral("Press refresh to read what Claude Code and Codex have spent on this computer."));
    EXPECT_TRUE(w().refreshButton->isVisible());
    EXPECT_EQ(w().refreshButton->toolTip(), QStringLiteral("Read what your agents have spent since the last refresh"));
    for (QWidget* row : {static_cast<QWidget*>(w().pricing), static_cast<QWidget*>(w().calendar),
                         static_cast<QWidget*>(w().statistics), static_cast<QWidget*>(w().chart)})
        EXPECT_FALSE(row->isVisible());

    // Open History Folder shows the ledger's folder.
    w().openFolder->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QUrl::fromLocalFile(dir.filePath(QStringLiteral("Ledger"))));
}

TEST_F(SectionTest, WhileScanningTheHeaderShowsProgressAndRetryWaits)
{
    make(richSummary(), Part::Activity);
    gateScans(std::nullopt);
    w().refreshButton->click();
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(store->isScanning());
    EXPECT_TRUE(w().progress->isVisible());
    EXPECT_EQ(w().refreshing->text(), QStringLiteral("Refreshing…"));
    EXPECT_FALSE(w().refreshButton->isVisible());
    EXPECT_FALSE(w().updated->isVisible());
    EXPECT_TRUE(w().calendar->isVisible());  // the last summary stays on screen

    section->refresh();  // a second request while scanning is dropped
    EXPECT_EQ(scans, 1);
    release();
    waitUntilIdle(*store);
    EXPECT_FALSE(w().progress->isVisible());
    EXPECT_TRUE(w().refreshButton->isVisible());
}

TEST_F(SectionTest, TheEmptyPromptWhileTheFirstReadRuns)
{
    make(LedgerSummary(), Part::Breakdown);
    gateScans(std::nullopt);
    section->refresh();
    EXPECT_EQ(w().emptyText->text(),
              QStringLiteral("Reading your agents' history. The first read goes through every conversation on this "
                             "computer and takes a few minutes; later ones only read what is new."));
    EXPECT_TRUE(w().emptyText->isVisible());
    EXPECT_FALSE(w().countingNote->isVisible());
    release();
    waitUntilIdle(*store);
}

TEST_F(SectionTest, HeaderSaysWhenTheLedgerWasUpdated)
{
    make(richSummary(), Part::All, clock.now().addSecs(-300));
    EXPECT_EQ(w().title->text(), QStringLiteral("Usage history"));
    EXPECT_TRUE(w().updated->isVisible());
    EXPECT_EQ(w().updated->text(), QStringLiteral("Updated 5 minutes ago"));

    make(richSummary(), Part::Activity);
    EXPECT_FALSE(w().updated->isVisible());
    EXPECT_TRUE(w().refreshButton->isVisible());
}

TEST_F(SectionTest, TheBreakdownPartHasNoControlsNoErrorAndNoActivity)
{
    make(richSummary(), Part::Breakdown);
    EXPECT_EQ(w().title->text(), QStringLiteral("By agent"));
    EXPECT_FALSE(w().refreshButton);
    EXPECT_FALSE(w().errorBlock);
    EXPECT_FALSE(w().calendar);
    EXPECT_FALSE(w().chart);
    EXPECT_TRUE(w().countingNote->isVisible());
    EXPECT_EQ(w().pricingNote->text(), UsageHistorySection::pricingNote(store->summary()));

    make(richSummary(), Part::Activity);
    EXPECT_TRUE(w().providerRows.isEmpty());
    EXPECT_FALSE(w().countingNote);
}

TEST_F(SectionTest, ActivityRowsShowTheSummary)
{
    LedgerSummary summary = richSummary();
    summary.dollarsEstimated = true;
    make(summary, Part::All);
    EXPECT_EQ(w().pricing->lifetimeText(), APIPricing::formatDollars(summary.lifetimeDollars));
    EXPECT_EQ(w().pricing->caption(), QStringLiteral("at API list prices, lifetime (partly estimated)"));
    EXPECT_EQ(w().pricing->weekText(), APIPricing::formatDollars(summary.thisWeekDollars));
    EXPECT_EQ(w().calendar->title(), QStringLiteral("3.6K tokens out in the last year"));
    const auto stats = w().statistics->columns();
    ASSERT_EQ(stats.size(), 4);
    EXPECT_EQ(stats[0], std::make_pair(QStringLiteral("3.6K"), QStringLiteral("tokens out, lifetime")));
    EXPECT_EQ(stats[1], std::make_pair(QStringLiteral("3"), QStringLiteral("active days")));
    EXPECT_EQ(stats[2], std::make_pair(QString::number(summary.currentStreak), QStringLiteral("day streak")));
    EXPECT_EQ(stats[3], std::make_pair(QString::number(summary.longestStreak), QStringLiteral("longest streak")));

    LedgerDays one;
    one[QStringLiteral("codex")].insert(key(testNow().date()), dayByModel({{QStringLiteral("gpt-5.5"), totals(1, 1)}}));
    make(summaryOf(one), Part::Activity);
    EXPECT_EQ(w().statistics->columns()[1], std::make_pair(QStringLiteral("1"), QStringLiteral("active day")));
    EXPECT_EQ(w().pricing->caption(), QStringLiteral("at API list prices, lifetime"));
}

TEST_F(SectionTest, AgentRowsFollowTheSummaryAndTheNames)
{
    make(richSummary(), Part::Breakdown);
    const auto& rows = w().providerRows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->providerId(), QStringLiteral("claude"));
    EXPECT_EQ(rows[0]->texts().at(0), QStringLiteral("Claude Code"));
    EXPECT_EQ(rows[0]->texts().at(1), QStringLiteral("3.0K out"));
    EXPECT_EQ(rows[0]->texts().at(3), QStringLiteral("2 replies · 2 conversations · 2 days · since Mar 10, 2026"));
    EXPECT_EQ(rows[0]->glyph(), ProviderGlyph::Claude);
    EXPECT_EQ(rows[1]->texts().at(0), QStringLiteral("Codex"));
    EXPECT_EQ(rows[1]->glyph(), ProviderGlyph::OpenAI);
    // An id the names table does not hold is its own title, with the Claude mark.
    EXPECT_EQ(rows[2]->texts().at(0), QStringLiteral("claude-work"));
    EXPECT_EQ(rows[2]->glyph(), ProviderGlyph::Claude);
    // Six priced models: four are named.
    ASSERT_EQ(rows[2]->texts().size(), 6);
    EXPECT_EQ(rows[2]->texts().at(5).count(QStringLiteral(" · ")), 3);
}

TEST_F(SectionTest, ChartStacksAgentsInIdOrderWithTheFiveColours)
{
    make(richSummary(), Part::Activity);
    const UsageHistoryChart* chart = w().chart;
    EXPECT_EQ(chart->height(), 140);
    EXPECT_EQ(chart->accessibleName(), QStringLiteral("Tokens out per day, last thirty days"));
    const auto series = chart->series();
    ASSERT_EQ(series.size(), 3);
    EXPECT_EQ(series[0].agent, QStringLiteral("claude-work"));  // the first day with output has only this profile
    EXPECT_EQ(series[1].agent, QStringLiteral("Claude Code"));
    EXPECT_EQ(series[2].agent, QStringLiteral("Codex"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(series[i].colour, UsageHistoryChart::colourRange().at(i));
    ASSERT_EQ(series[1].values.size(), 30);
    EXPECT_EQ(series[1].values.last(), 2000);
    EXPECT_EQ(series[1].values.at(28), 1000);
    EXPECT_EQ(series[2].values.at(28), 500);
    EXPECT_EQ(series[1].values.first() + series[2].values.first(), 0);  // a day without output has no bar
    EXPECT_EQ(chart->dayLabels(), (QStringList{QStringLiteral("Feb 10"), QStringLiteral("Feb 17"), QStringLiteral("Feb 24"),
                                               QStringLiteral("Mar 3"), QStringLiteral("Mar 10")}));
    EXPECT_EQ(UsageHistoryChart::colourRange(),
              (QList<QColor>{QColor(0, 255, 136), QColor(230, 230, 230), QColor(110, 110, 110), QColor(0, 168, 90),
                             QColor(160, 160, 160)}));
}

TEST(UsageHistoryChartTest, ValueMarksAndLabels)
{
    EXPECT_EQ(UsageHistoryChart::valueMarks(350'000), (QList<double>{0, 200'000, 400'000}));
    EXPECT_EQ(UsageHistoryChart::valueMarks(3'000), (QList<double>{0, 1'000, 2'000, 3'000}));
    EXPECT_EQ(UsageHistoryChart::valueMarks(0), (QList<double>{0, 1}));
    EXPECT_EQ(UsageHistoryChart::valueLabel(200'000), QStringLiteral("200.0K"));
    EXPECT_EQ(UsageHistoryChart::valueLabel(999), QStringLiteral("999"));
    EXPECT_EQ(UsageHistoryChart::valueLabel(0), QStringLiteral("0"));
    EXPECT_EQ(UsageHistoryChart::valueLabel(0.5), QString());  // not an integer: no label
    EXPECT_EQ(UsageHistoryChart::valueMarks(1), (QList<double>{0, 0.5, 1}));  // 0.5 goes without a label
}

TEST_F(SectionTest, ClickingADayOpensItsPopoverUntilItCloses)
{
    make(richSummary(), Part::Activity);
    TokenCalendar* calendar = w().calendar->calendar();
    const QDate day = testNow().date().addDays(-1);
    const QRectF square = TokenCalendar::cellRect(*calendar->cellPosition(day), calendar->layout());
    const QPointF at = square.center();
    QMouseEvent release(QEvent::MouseButtonRelease, at, calendar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(calendar, &release);

    ASSERT_TRUE(section->selected());
    EXPECT_EQ(section->selected()->date, day);
    EXPECT_EQ(section->selectedRect(), square);
    DayDetailPopover* popover = section->popover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    const auto cards = popover->content()->cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].name, QStringLiteral("Claude Code"));  // more output than Codex that day
    EXPECT_EQ(cards[1].name, QStringLiteral("Codex"));
    // The arrow points at the square's bottom edge.
    const QPoint anchor = calendar->mapToGlobal(QPoint(square.toAlignedRect().center().x(), square.toAlignedRect().bottom() + 1));
    if (popover->opensBelow())
        EXPECT_EQ(popover->geometry().top(), anchor.y());
    else
        EXPECT_EQ(popover->geometry().bottom() + 1, calendar->mapToGlobal(square.toAlignedRect().topLeft()).y());

    popover->close();
    QApplication::processEvents();
    EXPECT_FALSE(section->selected());
}

// The calendar from the keyboard: Tab stops on it at the latest day, ringed; the arrows move
// a week across and a day down, and stay inside the grid; Enter or Space opens the day with the
// focus as a click does, each time it is asked, on a different day each round.
TEST_F(SectionTest, TheKeyboardMovesAcrossTheDaysAndOpensOneAsAClickDoes)
{
    make(richSummary(), Part::Activity);
    section->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(section.get(), 20000));
    TokenCalendar* calendar = w().calendar->calendar();
    ASSERT_TRUE(calendar->focusPolicy() & Qt::TabFocus);
    const QImage unfocused = calendar->grab().toImage();
    calendar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(calendar->hasFocus());
    const QDate today = testNow().date();
    EXPECT_EQ(calendar->focusedDay(), today);
    EXPECT_NE(calendar->grab().toImage(), unfocused) << "no ring shows where the focus is";
    // The day's card shows, as a hover would show it.
    ASSERT_TRUE(calendar->tooltip());
    EXPECT_EQ(calendar->hovered(), today);

    const auto press = [&](Qt::Key key) { QTest::keyClick(calendar, key); };
    press(Qt::Key_Down);
    EXPECT_EQ(calendar->focusedDay(), today) << "moved past today";
    press(Qt::Key_Left);
    EXPECT_EQ(calendar->focusedDay(), today.addDays(-7));
    press(Qt::Key_Up);
    EXPECT_EQ(calendar->focusedDay(), today.addDays(-8));
    press(Qt::Key_Right);
    EXPECT_EQ(calendar->focusedDay(), today.addDays(-1));
    press(Qt::Key_Home);
    EXPECT_EQ(calendar->focusedDay(), calendar->gridStart());
    press(Qt::Key_Up);
    EXPECT_EQ(calendar->focusedDay(), calendar->gridStart()) << "moved before the first day";
    press(Qt::Key_End);
    EXPECT_EQ(calendar->focusedDay(), today);

    const Qt::Key opens[] = {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        press(Qt::Key_Up);
        const QDate day = today.addDays(-1 - round);
        ASSERT_EQ(calendar->focusedDay(), day);
        press(opens[round]);
        ASSERT_TRUE(section->selected());
        EXPECT_EQ(section->selected()->date, day);
        EXPECT_EQ(section->selectedRect(), TokenCalendar::cellRect(*calendar->cellPosition(day), calendar->layout()));
        DayDetailPopover* popover = section->popover();
        ASSERT_TRUE(popover);
        EXPECT_TRUE(popover->isVisible());
        popover->close();
        QApplication::processEvents();
        EXPECT_FALSE(section->selected());
        // Back on the calendar where the keyboard left it.
        section->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(section.get(), 20000));
        calendar->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(calendar->focusedDay(), day);
    }
    // Without the focus no day is ringed and the card goes.
    calendar->clearFocus();
    EXPECT_FALSE(calendar->focusedDay());
    EXPECT_FALSE(calendar->tooltip());
}

TEST_F(SectionTest, AFocusedDayOpensTheSheetOnceEachTimeItIsAsked)
{
    make(richSummary(), Part::Activity);
    const QDate day = testNow().date().addDays(-1);
    store->setFocusedDay(day);
    EXPECT_FALSE(store->focusedDay().isValid());  // taken once
    ASSERT_TRUE(section->focused());
    EXPECT_EQ(section->focused()->totals.output, 1500);
    ASSERT_TRUE(section->sheet());
    EXPECT_EQ(section->sheet()->content()->cards().size(), 2);
    // The sheet is as wide as the day's view, whatever its texts ask for.
    QApplication::processEvents();
    EXPECT_EQ(section->sheet()->content()->width(), DayDetailView::kWidth);
    EXPECT_EQ(section->sheet()->width(), DayDetailView::kWidth);

    // "Done" closes the sheet.
    auto* done = section->sheet()->findChild<QPushButton*>();
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isDefault());
    done->click();
    QApplication::processEvents();
    EXPECT_FALSE(section->focused());

    // A day without an entry opens on an empty day; the same day again opens again.
    const QDate quiet(2026, 1, 5);
    store->setFocusedDay(quiet);
    ASSERT_TRUE(section->focused());
    EXPECT_EQ(*section->focused(), DayDetail(quiet));
    section->sheet()->reject();
    QApplication::processEvents();
    store->setFocusedDay(quiet);
    EXPECT_TRUE(section->focused());
}

TEST_F(SectionTest, ADayAskedForWhileThePageWasAwayOpensWhenItShows)
{
    make(richSummary(), Part::Activity);
    section->hide();
    store->setFocusedDay(testNow().date());
    EXPECT_FALSE(section->focused());
    EXPECT_TRUE(store->focusedDay().isValid());
    section->show();
    QApplication::processEvents();
    ASSERT_TRUE(section->focused());
    EXPECT_EQ(section->focused()->date, testNow().date());
}

TEST_F(SectionTest, DisplayNameFallsBackToTheCapitalisedId)
{
    make(richSummary(), Part::Activity);
    EXPECT_EQ(section->displayName(QStringLiteral("codex")), (ProviderName{QStringLiteral("Codex"), ProviderGlyph::OpenAI}));
    EXPECT_EQ(section->displayName(QStringLiteral("claude-work")),
              (ProviderName{QStringLiteral("Claude-work"), ProviderGlyph::Claude}));
}

} // namespace
