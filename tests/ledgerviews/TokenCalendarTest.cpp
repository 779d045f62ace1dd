#include "ViewTestSupport.h"

#include "ledgerviews/TokenCalendar.h"
#include "platform/testing/ManualClock.h"
#include "ledgerviews/LedgerViewPrinters.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

using namespace historytest;

namespace {

testing::Environment* const kTokenCalendarEnvironment = testing::AddGlobalTestEnvironment(new ViewEnvironment);

struct LayoutCase {
    const char* name;
    int weeks;
    double width;
    bool labels;
    double gap;
    double step;
    double cell;
    double height;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CalendarLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(CalendarLayoutTest, StepCellAndHeight)
{
    const LayoutCase& c = GetParam();
    const TokenCalendar::Layout layout = TokenCalendar::layoutFor(c.width, c.weeks, c.labels, c.gap);
    EXPECT_DOUBLE_EQ(layout.step, c.step);
    EXPECT_DOUBLE_EQ(layout.cell, c.cell);
    EXPECT_DOUBLE_EQ(layout.height, c.height);
    EXPECT_EQ(layout.origin, QPointF(c.labels ? 28 : 0, 14));
}

INSTANTIATE_TEST_SUITE_P(Table, CalendarLayoutTest,
                         testing::Values(LayoutCase{"MenuBarPanel", 26, 304, false, 2.5, 11.5, 9, 94.5},
                                         LayoutCase{"HistoryPage", 53, 700, true, 3, 12.5, 9.5, 101.5},
                                         LayoutCase{"WidthNotKnownYet", 53, 0, true, 3, 4, 2, 42}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

class TokenCalendarTest : public testing::Test {
protected:
    TokenCalendarTest()
    {
        host.resize(760, 200);
        calendar = new TokenCalendar(clock, historytest::calendar(), TokenCalendar::Config{}, &host);
        calendar->setGeometry(20, 40, 700, 102);
        calendar->setOnSelect([this](const DayDetail& detail, const QRectF& rect) { selections.append({detail, rect}); });
        host.show();
    }

    // A past day with this much output, in the calendar's summary.
    void addDay(const QDate& day, qint64 output, double dollars = 0, qint64 input = 0)
    {
        DayDetail detail(day);
        detail.totals.output = output;
        detail.totals.input = input;
        detail.dollars = dollars;
        summary.details.insert(day, detail);
        calendar->setSummary(summary);
    }

    QPointF centreOf(const QDate& day) const
    {
        return TokenCalendar::cellRect(*calendar->cellPosition(day), calendar->layout()).center();
    }

    void move(const QPointF& at)
    {
        QMouseEvent event(QEvent::MouseMove, at, calendar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(calendar, &event);
    }

    void click(const QPointF& at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, calendar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, calendar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(calendar, &press);
        QApplication::sendEvent(calendar, &release);
    }

    platform::ManualClock clock{testNow()};  // Wednesday 11 March 2026
    QWidget host;
    TokenCalendar* calendar = nullptr;
    LedgerSummary summary;
    QList<std::pair<DayDetail, QRectF>> selections;
};

TEST_F(TokenCalendarTest, GridEndsWithTheCurrentWeek)
{
    EXPECT_EQ(calendar->gridStart(), QDate(2025, 3, 10));  // the Monday 52 weeks before this week's
    EXPECT_EQ(calendar->cellPosition(QDate(2026, 3, 11)), QPoint(52, 2));
    EXPECT_EQ(calendar->cellPosition(QDate(2025, 3, 10)), QPoint(0, 0));
    EXPECT_FALSE(calendar->cellPosition(QDate(2025, 3, 9)));
}

TEST_F(TokenCalendarTest, FixedWidthIsKeptAndSetsTheLayout)
{
    TokenCalendar::Config config{26, false, 2.5, 304.0};
    TokenCalendar panel(clock, historytest::calendar(), config);
    EXPECT_EQ(panel.width(), 304);
    EXPECT_DOUBLE_EQ(panel.layout().step, 11.5);
    EXPECT_EQ(panel.heightForWidth(500), 95);  // 94.5, rounded up to whole pixels
}

TEST_F(TokenCalendarTest, DaysAreColouredByTheirOutputLevel)
{
    summary.levels = TokenLevels::withThresholds({10, 20, 30, 40, 50});
    const QDate base(2026, 2, 2);
    const std::pair<qint64, int> cases[] = {{0, 0}, {9, 1}, {10, 2}, {20, 3}, {39, 4}, {45, 5}, {50, 6}, {5000, 6}};
    for (int i = 0; i < int(std::size(cases)); ++i)
        addDay(base.addDays(i), cases[i].first, 0, 500);  // input alone never lights a day
    for (const auto& [output, level] : cases)
        EXPECT_EQ(calendar->levelOf(output), level) << output;

    QImage image(calendar->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    calendar->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
    painter.end();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QPoint centre = centreOf(base.addDays(i)).toPoint();
        EXPECT_EQ(image.pixelColor(centre).rgb(), TokenCalendar::levelColor(cases[i].second).rgb()) << "output " << cases[i].first;
    }
    // A day without an entry is grey; a future day has no square.
    EXPECT_EQ(image.pixelColor(centreOf(QDate(2026, 1, 5)).toPoint()).rgb(), QColor(28, 28, 28).rgb());
    EXPECT_EQ(image.pixelColor(centreOf(QDate(2026, 3, 12)).toPoint()).rgb(), QColor(Qt::black).rgb());
}

TEST(TokenCalendarColoursTest, LevelTable)
{
    EXPECT_EQ(TokenCalendar::levelColor(-1), QColor(28, 28, 28));
    EXPECT_EQ(TokenCalendar::levelColor(0), QColor(28, 28, 28));
    EXPECT_EQ(TokenCalendar::levelColor(1), QColor(0x0B, 0x3D, 0x25));
    EXPECT_EQ(TokenCalendar::levelColor(2), QColor(0x0B, 0x5C, 0x34));
    EXPECT_EQ(TokenCalendar::levelColor(3), QColor(0x05, 0x80, 0x44));
    EXPECT_EQ(TokenCalendar::levelColor(4), QColor(0x00, 0xA6, 0x57));
    EXPECT_EQ(TokenCalendar::levelColor(5), QColor(0x00, 0xCF, 0x6D));
    EXPECT_EQ(TokenCalendar::levelColor(6), QColor(0x00, 0xFF, 0x88));
    EXPECT_EQ(TokenCalendar::levelColor(9), QColor(0x00, 0xFF, 0x88));
}

TEST_F(TokenCalendarTest, PointsResolveToDaysOnlyOverTheGrid)
{
    const TokenCalendar::Layout l = calendar->layout();
    EXPECT_FALSE(calendar->dayAt({10, 30}, l));                        // weekday gutter
    EXPECT_FALSE(calendar->dayAt({40, 5}, l));                         // month strip
    EXPECT_FALSE(calendar->dayAt({28 + 53 * 12.5 + 1, 30}, l));        // right of the last column
    EXPECT_FALSE(calendar->dayAt({40, 14 + 7 * 12.5 + 0.5}, l));       // below the last row
    EXPECT_EQ(calendar->dayAt({28 + 9.5 + 1, 14 + 9.5 + 1}, l), QDate(2025, 3, 10));  // the gap counts up and left
    EXPECT_EQ(calendar->dayAt(centreOf(QDate(2026, 3, 11)), l), QDate(2026, 3, 11));   // today
    const QRectF tomorrow = TokenCalendar::cellRect(QPoint(52, 3), l);
    EXPECT_FALSE(calendar->dayAt(tomorrow.center(), l));
}

TEST_F(TokenCalendarTest, HoverShowsTheDaysOutputAndValue)
{
    addDay(QDate(2026, 1, 14), 5900, 1.13);
    move(centreOf(QDate(2026, 1, 14)));
    ASSERT_TRUE(calendar->tooltip());
    EXPECT_EQ(calendar->hovered(), QDate(2026, 1, 14));
    EXPECT_EQ(calendar->tooltip()->title(), QStringLiteral("5.9K tokens out · $1.13"));
    EXPECT_EQ(calendar->tooltip()->date(), QStringLiteral("Wed, Jan 14, 2026"));

    move(centreOf(QDate(2026, 1, 13)));
    EXPECT_EQ(calendar->tooltip()->title(), QStringLiteral("No tokens"));

    move({10, 30});  // the gutter
    EXPECT_FALSE(calendar->tooltip());
    move(centreOf(QDate(2026, 1, 14)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(calendar, &leave);
    EXPECT_FALSE(calendar->tooltip());
    EXPECT_FALSE(calendar->hovered());
}

TEST_F(TokenCalendarTest, TooltipGoesBelowTheTopRowAndStaysInsideTheRightEdge)
{
    const TokenCalendar::Layout l = calendar->layout();
    // Top row, last column: too tall to fit above, and near the right edge.
    const QDate monday(2026, 3, 9);
    move(centreOf(monday));
    ASSERT_TRUE(calendar->tooltip());
    const QRect tip = calendar->tooltip()->geometry().translated(-calendar->pos());
    const QRectF square = TokenCalendar::cellRect(*calendar->cellPosition(monday), l);
    EXPECT_EQ(tip.top(), qRound(square.bottom() + 4));
    EXPECT_EQ(tip.left() + tip.width(), calendar->width());

    // The bottom row has room above.
    const QDate sunday(2026, 3, 1);
    move(centreOf(sunday));
    const QRect above = calendar->tooltip()->geometry().translated(-calendar->pos());
    const QRectF low = TokenCalendar::cellRect(*calendar->cellPosition(sunday), l);
    EXPECT_EQ(above.top() + above.height(), qRound(low.top() - 4));
}

TEST_F(TokenCalendarTest, ClickHandsTheDayAndItsSquareToTheHost)
{
    addDay(QDate(2026, 1, 14), 5900, 1.13);
    click(centreOf(QDate(2026, 1, 14)));
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections.at(0).first.totals.output, 5900);
    EXPECT_EQ(selections.at(0).second, TokenCalendar::cellRect(*calendar->cellPosition(QDate(2026, 1, 14)), calendar->layout()));

    click(centreOf(QDate(2026, 1, 13)));  // a past day without an entry
    ASSERT_EQ(selections.size(), 2);
    EXPECT_EQ(selections.at(1).first, DayDetail(QDate(2026, 1, 13)));

    click(TokenCalendar::cellRect(QPoint(52, 3), calendar->layout()).center());  // tomorrow
    click({10, 30});                                                            // the gutter
    EXPECT_EQ(selections.size(), 2);
}

TEST_F(TokenCalendarTest, MonthLabels)
{
    // The first column starts on 10 March: no label; April is the first one.
    const auto labels = calendar->monthLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first(), std::make_pair(4, QDate(2025, 4, 7)));
    EXPECT_EQ(labels.last(), std::make_pair(51, QDate(2026, 3, 2)));

    // June begins in the current week's column, which is never labelled.
    clock.setNow(QDateTime(QDate(2026, 6, 3), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(calendar->monthLabels().last(), std::make_pair(48, QDate(2026, 5, 4)));

    // A first column starting on the 3rd is labelled.
    clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(calendar->monthLabels().first(), std::make_pair(0, QDate(2025, 3, 3)));
}

TEST(TokenCalendarLabelsTest, WeekdayRowsFollowTheFirstWeekday)
{
    EXPECT_EQ(TokenCalendar::weekdayRow(Qt::Monday, Qt::Monday), 0);
    EXPECT_EQ(TokenCalendar::weekdayRow(Qt::Friday, Qt::Monday), 4);
    EXPECT_EQ(TokenCalendar::weekdayRow(Qt::Monday, Qt::Sunday), 1);
    EXPECT_EQ(TokenCalendar::weekdayRow(Qt::Friday, Qt::Sunday), 5);
}

TEST(TokenCalendarLegendTest, SwatchesCarryTheLevelRanges)
{
    TokenCalendarLegend legend;
    const TokenLevels levels = TokenLevels::withThresholds({10, 20, 30, 40, 50});
    legend.setLevels(levels);
    QStringList expected;
    for (int level = 0; level <= 6; ++level)
        expected << levels.label(level);
    EXPECT_EQ(legend.swatchTips(), expected);
    EXPECT_EQ(expected.first(), QStringLiteral("No tokens"));
}

} // namespace
