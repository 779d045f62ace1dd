#include "ViewTestSupport.h"

#include "ledgerviews/HistoryTexts.h"
#include "support/CaseNames.h"
#include "ledgerviews/LedgerViewPrinters.h"

using namespace historytest;
using namespace ledgertest;

namespace {

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ViewEnvironment);

LedgerSummary::Provider provider(qint64 replies, qint64 conversations, int activeDays, QDate firstDay)
{
    LedgerSummary::Provider p;
    p.id = QStringLiteral("claude");
    p.totals = totals(1200, 1'234'567, 800, 1'234'567, replies);
    p.conversations = conversations;
    p.activeDays = activeDays;
    p.firstDay = firstDay;
    return p;
}

TEST(HistoryTextsTest, CalendarTooltip)
{
    EXPECT_EQ(HistoryTexts::calendarTooltipTitle(5900, 1.13), QStringLiteral("5.9K tokens out · $1.13"));
    EXPECT_EQ(HistoryTexts::calendarTooltipTitle(0, 0), QStringLiteral("No tokens"));
    EXPECT_EQ(HistoryTexts::calendarTooltipDate(QDate(2025, 1, 14)), QStringLiteral("Tue, Jan 14, 2025"));
}

TEST(HistoryTextsTest, DaySubtitleGroupsRepliesButCardsDoNot)
{
    DayDetail day(QDate(2025, 1, 14));
    EXPECT_EQ(HistoryTexts::daySubtitle(day), QStringLiteral("No agent work this day"));
    day.totals.replies = 12345;
    day.conversations = 1234;
    EXPECT_EQ(HistoryTexts::daySubtitle(day), QStringLiteral("12,345 replies · 1234 conversations"));
    DayDetail::Provider card;
    card.totals.replies = 12345;
    card.conversations = 3;
    EXPECT_EQ(HistoryTexts::providerCardCounts(card), QStringLiteral("12345 replies · 3 conversations"));
    // One of a kind is said in the singular.
    day.totals.replies = 1;
    day.conversations = 1;
    card.totals.replies = 1;
    card.conversations = 1;
    EXPECT_EQ(HistoryTexts::daySubtitle(day), QStringLiteral("1 reply · 1 conversation"));
    EXPECT_EQ(HistoryTexts::providerCardCounts(card), QStringLiteral("1 reply · 1 conversation"));
    EXPECT_EQ(HistoryTexts::dayDollarsCaption(true), QStringLiteral("API value (est.)"));
    EXPECT_EQ(HistoryTexts::dayDollarsCaption(false), QStringLiteral("API value"));
}

TEST(HistoryTextsTest, FactsLineSaysOneInTheSingularAndSinceOnlyWithAFirstDay)
{
    EXPECT_EQ(HistoryTexts::factsLine(provider(1234, 5678, 1, QDate(2025, 1, 14))),
              QStringLiteral("1,234 replies · 5,678 conversations · 1 day · since Jan 14, 2025"));
    EXPECT_EQ(HistoryTexts::factsLine(provider(1, 1, 2, QDate())), QStringLiteral("1 reply · 1 conversation · 2 days"));
    EXPECT_EQ(HistoryTexts::factsLine(provider(3, 2, 12, QDate())), QStringLiteral("3 replies · 2 conversations · 12 days"));
}

TEST(HistoryTextsTest, TokenLineCountsCacheWritesAsFreshInput)
{
    EXPECT_EQ(HistoryTexts::tokenLine(provider(1, 1, 1, QDate())),
              QStringLiteral("2.0K fresh input · 1.2M cached context re-read"));
}

TEST(HistoryTextsTest, ModelsLineShowsAtMostFourInTheSummarysOrder)
{
    LedgerSummary::Provider p = provider(1, 1, 1, QDate());
    EXPECT_TRUE(HistoryTexts::modelsLine(p).isEmpty());
    p.modelDollars = {{QStringLiteral("claude-opus-4-1-20250805"), 120.5}, {QStringLiteral("claude-sonnet-4-5"), 12.3},
                      {QStringLiteral("gpt-5.5"), 4}, {QStringLiteral("claude-haiku-4-5"), 1.5},
                      {QStringLiteral("gpt-5.3-codex"), 1}, {QStringLiteral("gpt-5"), 0.5}};
    EXPECT_EQ(HistoryTexts::modelsLine(p),
              QStringLiteral("Opus 4.1 $121 · Sonnet 4.5 $12.30 · GPT-5.5 $4.00 · Haiku 4.5 $1.50"));
}

TEST(HistoryTextsTest, PricingNoteNamesEachUnpricedModelOnce)
{
    const QString base = QStringLiteral(
        "Dollars are what the same tokens would cost bought from Anthropic's and OpenAI's APIs at standard list prices, "
        "as checked Oct 15, 2026 — OpenRouter lists the same per-token prices. Input, cache writes, cache reads and "
        "output are each priced at their own rate, per model.");
    const QString tail = QStringLiteral(" Only Claude Code and Codex record their tokens on this computer; the other "
                                        "integrations don't, so their usage can't be counted here.");
    LedgerSummary summary;
    summary.providers = {provider(1, 1, 1, QDate()), provider(1, 1, 1, QDate())};
    EXPECT_EQ(HistoryTexts::pricingNote(summary), base + tail);

    summary.providers[0].unpricedModels = {QStringLiteral("zeta-1"), QStringLiteral("acme-coder-1")};
    summary.providers[1].unpricedModels = {QStringLiteral("acme-coder-1")};
    summary.unpricedOutput = 607'700;
    EXPECT_EQ(HistoryTexts::pricingNote(summary),
              base + QStringLiteral(" Not priced, as no price is published: acme-coder-1, zeta-1 (607.7K output tokens).")
                  + tail);
}

TEST(HistoryTextsTest, PageTextsSayThisComputer)
{
    EXPECT_EQ(HistoryTexts::emptyText(false),
              QStringLiteral("Press refresh to read what Claude Code and Codex have spent on this computer."));
    EXPECT_EQ(HistoryTexts::emptyText(true),
              QStringLiteral("Reading your agents' history. The first read goes through every conversation on this "
                             "computer and takes a few minutes; later ones only read what is new."));
    for (const QString& text : {HistoryTexts::countingNote(), HistoryTexts::pricingNote({})})
        EXPECT_FALSE(text.contains(QStringLiteral("Mac"))) << text.toStdString();
    EXPECT_EQ(HistoryTexts::activeDaysLabel(0), QStringLiteral("active days"));
    EXPECT_EQ(HistoryTexts::activeDaysLabel(1), QStringLiteral("active day"));
    EXPECT_EQ(HistoryTexts::activeDaysLabel(2), QStringLiteral("active days"));
    EXPECT_EQ(HistoryTexts::lifetimeCaption(true), QStringLiteral("at API list prices, lifetime (partly estimated)"));
    EXPECT_EQ(HistoryTexts::lifetimeCaption(false), QStringLiteral("at API list prices, lifetime"));
}

TEST(HistoryTextsTest, YearOutputCountsTodayAndTheDaysWithin365)
{
    LedgerDays days;
    auto& claude = days[QStringLiteral("claude")];
    const QDate today = testNow().date();
    claude.insert(today.toString(Qt::ISODate), dayByModel({{QStringLiteral("claude-sonnet-4-5"), totals(1, 1)}}));
    // A reply dated ahead: the year ends today, as the calendar and the week do; the lifetime counts it.
    claude.insert(today.addDays(1).toString(Qt::ISODate), dayByModel({{QStringLiteral("claude-sonnet-4-5"), totals(1, 10000)}}));
    claude.insert(today.addDays(-364).toString(Qt::ISODate), dayByModel({{QStringLiteral("claude-sonnet-4-5"), totals(1, 10)}}));
    claude.insert(today.addDays(-365).toString(Qt::ISODate), dayByModel({{QStringLiteral("claude-sonnet-4-5"), totals(1, 100)}}));
    claude.insert(today.addDays(-700).toString(Qt::ISODate), dayByModel({{QStringLiteral("claude-sonnet-4-5"), totals(1, 1000)}}));
    const LedgerSummary summary = summaryOf(days);
    EXPECT_EQ(summary.lifetime.output, 11111);
    EXPECT_EQ(HistoryTexts::yearOutput(summary, testNow(), calendar()), 11);
    // At midnight the day 365 days back begins exactly at the cutoff.
    EXPECT_EQ(HistoryTexts::yearOutput(summary, QDateTime(today, QTime(0, 0), Qt::UTC), calendar()), 111);
}

struct RelativeCase {
    qint64 secondsAgo;
    const char* phrase;
};

void PrintTo(const RelativeCase& c, std::ostream* os)
{
    *os << c.secondsAgo << " s ago";
}

class RelativePhraseTest : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativePhraseTest, NamedPhraseWithWideUnits)
{
    const QDateTime now = testNow();
    EXPECT_EQ(HistoryTexts::relativePhrase(now.addSecs(-GetParam().secondsAgo), now), QLatin1String(GetParam().phrase));
}

INSTANTIATE_TEST_SUITE_P(Table, RelativePhraseTest,
                         testing::Values(RelativeCase{0, "now"}, RelativeCase{1, "1 second ago"},
                                         RelativeCase{45, "45 seconds ago"}, RelativeCase{60, "1 minute ago"},
                                         RelativeCase{5 * 60 + 20, "5 minutes ago"}, RelativeCase{3600, "1 hour ago"},
                                         RelativeCase{5400, "1 hour ago"}, RelativeCase{86400, "yesterday"},
                                         RelativeCase{3 * 86400, "3 days ago"}, RelativeCase{8 * 86400, "last week"},
                                         RelativeCase{15 * 86400, "2 weeks ago"}, RelativeCase{40 * 86400, "last month"},
                                         RelativeCase{400 * 86400, "last year"}, RelativeCase{-120, "in 2 minutes"}),
                         [](const testing::TestParamInfo<RelativeCase>& info) {
                             return tv::test::caseName(std::to_string(info.param.secondsAgo) + " s " + info.param.phrase);
                         });

} // namespace
