#include "ViewTestSupport.h"

#include "ledgerscan/APIPricing.h"
#include "ledgerviews/DayDetailView.h"
#include "ledgerviews/LedgerViewPrinters.h"

using namespace historytest;
using namespace ledgertest;

namespace {

testing::Environment* const kDayDetailViewEnvironment = testing::AddGlobalTestEnvironment(new ViewEnvironment);

const QDate kDay(2026, 3, 10);

ProviderName nameOf(const QString& id)
{
    return names().value(id, ProviderName{id, ProviderGlyph::Claude});
}

// Claude Code with two models (one without a price) and Codex with more output.
DayDetail twoProviderDay()
{
    LedgerDays days;
    days[QStringLiteral("claude")].insert(
        kDay.toString(Qt::ISODate),
        dayByModel({{QStringLiteral("claude-opus-4-1-20250805"), totals(1200, 20, 800, 5000, 3)},
                    {QStringLiteral("mystery-model"), totals(0, 5, 0, 0, 1)}},
                   {QStringLiteral("claude:a"), QStringLiteral("claude:b")}));
    days[QStringLiteral("codex")].insert(kDay.toString(Qt::ISODate),
                                         dayByModel({{QStringLiteral("gpt-5.5"), totals(0, 30, 0, 100, 2)}},
                                                    {QStringLiteral("codex:x")}));
    return summaryOf(days).details.value(kDay);
}

TEST(DayDetailViewTest, FiguresAndCardsOfATwoProviderDay)
{
    const DayDetail day = twoProviderDay();
    DayDetailView view(day, nameOf);
    EXPECT_EQ(view.width(), 420);
    EXPECT_EQ(view.title(), QStringLiteral("Tuesday, March 10, 2026"));
    EXPECT_EQ(view.subtitle(), QStringLiteral("6 replies · 3 conversations"));

    const auto figures = view.figures();
    ASSERT_EQ(figures.size(), 4);
    EXPECT_EQ(figures[0].value, QStringLiteral("55"));
    EXPECT_EQ(figures[0].caption, QStringLiteral("tokens out"));
    EXPECT_EQ(figures[1].value, APIPricing::formatDollars(day.dollars));
    EXPECT_EQ(figures[1].caption, QStringLiteral("API value"));
    EXPECT_EQ(figures[2].value, QStringLiteral("2.0K"));  // 1200 input and 800 cache writes
    EXPECT_EQ(figures[2].caption, QStringLiteral("fresh input"));
    EXPECT_EQ(figures[3].value, QStringLiteral("5.1K"));
    EXPECT_EQ(figures[3].caption, QStringLiteral("cache re-read"));

    // Codex made more output, so its card comes first.
    const auto cards = view.cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].name, QStringLiteral("Codex"));
    EXPECT_EQ(cards[0].counts, QStringLiteral("2 replies · 1 conversation"));
    EXPECT_EQ(cards[1].name, QStringLiteral("Claude Code"));
    EXPECT_EQ(cards[1].counts, QStringLiteral("4 replies · 2 conversations"));
    ASSERT_EQ(cards[1].rows.size(), 2);
    EXPECT_EQ(cards[1].rows[0],
              (QStringList{QStringLiteral("Opus 4.1"), QStringLiteral("20"), QStringLiteral("1.2K"), QStringLiteral("800"),
                           QStringLiteral("5.0K"), APIPricing::formatDollars(*day.providers[1].models[0].dollars)}));
    // A model without a price keeps its tokens and shows a dash for dollars.
    EXPECT_EQ(cards[1].rows[1], (QStringList{QStringLiteral("mystery-model"), QStringLiteral("5"), QStringLiteral("0"),
                                             QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("—")}));
}

TEST(DayDetailViewTest, EstimatedDollarsSayEst)
{
    LedgerDays days;
    days[QStringLiteral("claude")].insert(kDay.toString(Qt::ISODate),
                                          versionOneDay(totals(100, 40, 0, 0, 2), {{QStringLiteral("claude-sonnet-4-5"), 40}}));
    const DayDetail day = summaryOf(days).details.value(kDay);
    ASSERT_TRUE(day.estimated);
    DayDetailView view(day, nameOf);
    EXPECT_EQ(view.figures().at(1).caption, QStringLiteral("API value (est.)"));
}

TEST(DayDetailViewTest, AnEmptyDayShowsOnlyItsHeader)
{
    DayDetailView view(DayDetail(kDay), nameOf);
    EXPECT_EQ(view.title(), QStringLiteral("Tuesday, March 10, 2026"));
    EXPECT_EQ(view.subtitle(), QStringLiteral("No agent work this day"));
    EXPECT_TRUE(view.figures().isEmpty());
    EXPECT_TRUE(view.cards().isEmpty());
}

} // namespace
