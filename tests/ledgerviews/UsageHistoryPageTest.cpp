#include "ViewTestSupport.h"

#include "ledgerviews/DayDetailPopover.h"
#include "ledgerviews/HistoryProviderRow.h"
#include "ledgerviews/HistoryTexts.h"
#include "ledgerviews/UsageHistoryChart.h"
#include "ledgerviews/UsageHistoryRows.h"
#include "support/TempHome.h"
#include "platform/testing/ManualClock.h"
#include "ledgerviews/LedgerViewPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

using namespace historytest;

namespace {

testing::Environment* const kUsageHistoryPageEnvironment = testing::AddGlobalTestEnvironment(new ViewEnvironment);

// The page over a ledger that the real worker wrote from a year of transcripts, as the
// settings window lays it out at its ideal 1040 × 660.
TEST(UsageHistoryPageTest, RendersARealLedgerWithoutOverlap)
{
    TempHome home;
    // Real dates: the ledger file's date is the real time it was written.
    platform::ManualClock clock(QDateTime::currentDateTimeUtc());
    writeYearOfTranscripts(home.path(), clock.now().date(), QStringLiteral(TV_LEDGER_FIXTURES));
    LedgerStore store(LedgerStore::defaultPath(), clock, storeOptions(QStringLiteral(TV_TALLYVANE_EXE), clock));
    QCoro::waitFor(store.reload());

    UsagePageHost host(store, clock);
    host.resize(1040, 660);
    host.show();
    QApplication::processEvents();
    const UsageHistorySection::Widgets& activity = host.activity()->widgets();
    EXPECT_TRUE(activity.emptyText->isVisible());

    // The page's own refresh button runs the worker through the store.
    activity.refreshButton->click();
    EXPECT_TRUE(store.isScanning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isScanning(); }, 120'000));
    ASSERT_TRUE(store.errorMessage().isEmpty()) << store.errorMessage().toStdString();
    const LedgerSummary& summary = store.summary();
    ASSERT_GT(summary.lifetime.replies, 1000);
    QApplication::processEvents();

    // Everything the Parts put on the page is there, from the worker's ledger.
    EXPECT_FALSE(activity.emptyText->isVisible());
    EXPECT_TRUE(activity.calendar->isVisible());
    EXPECT_TRUE(activity.chart->isVisible());
    clock.setNow(store.updatedAt().addSecs(300));
    host.hide();
    host.show();  // the relative time is computed when the page shows
    QApplication::processEvents();
    EXPECT_EQ(activity.updated->text(), QStringLiteral("Updated 5 minutes ago"));
    const auto& rows = host.breakdown()->widgets().providerRows;
    ASSERT_EQ(rows.size(), 3);
    QStringList ids;
    for (const HistoryProviderRow* row : rows)
        ids << row->providerId();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("claude-work")}));
    EXPECT_TRUE(host.breakdown()->widgets().pricingNote->text().contains(QStringLiteral("acme-coder-1")));
    EXPECT_EQ(activity.chart->series().size(), 2);
    // The scan fixtures' March 2025 days count for the lifetime, not for the last year.
    EXPECT_LT(HistoryTexts::yearOutput(summary, clock.now(), calendar()), summary.lifetime.output);

    const QStringList faults = layoutFaults(&host);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    const QImage image = renderImage(host);
    EXPECT_EQ(image.size(), QSize(2080, 1320));
    EXPECT_TRUE(image.save(QStringLiteral(TV_BINARY_DIR "/usage-history-page.png")));

    // The busiest day of the last week opens its popover with a card per tool.
    QDate busiest;
    for (auto it = summary.details.cbegin(); it != summary.details.cend(); ++it) {
        if (it.key() > clock.now().date().addDays(-7) && it->providers.size() == 2
            && (!busiest.isValid() || it->totals.output > summary.details.value(busiest).totals.output))
            busiest = it.key();
    }
    ASSERT_TRUE(busiest.isValid());
    TokenCalendar* calendar = activity.calendar->calendar();
    const QPointF at = TokenCalendar::cellRect(*calendar->cellPosition(busiest), calendar->layout()).center();
    QMouseEvent release(QEvent::MouseButtonRelease, at, calendar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(calendar, &release);
    ASSERT_TRUE(host.activity()->popover());
    EXPECT_EQ(host.activity()->popover()->content()->cards().size(), 2);
    EXPECT_TRUE(layoutFaults(host.activity()->popover()).isEmpty());
}

} // namespace
