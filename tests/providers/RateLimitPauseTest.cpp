#include "providers/RateLimitPause.h"

#include "core/UserDefaults.h"
#include "providers/AnswerFailure.h"
#include "platform/testing/ManualClock.h"
#include "providers/ProviderPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

Http::Answer tooMany(const char* retryAfter)
{
    Http::Answer answer{429, {}, {}};
    if (retryAfter)
        answer.headers.append(QPair<QByteArray, QByteArray>("Retry-After", retryAfter));
    return answer;
}

} // namespace

TEST(RetryAfterTest, SecondsOrAnHttpDateCountedFromNow)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC);
    const struct {
        const char* header;
        std::optional<double> seconds;
    } cases[] = {
        {"300", 300.0},
        {" 3600\t", 3600.0},
        {"-5", 0.0},
        {"1e300", 1e300},
        {"Tue, 15 Dec 2026 09:03:20 GMT", 200.0},
        {"Mon, 14 Dec 2026 09:00:00 GMT", 0.0},
        {"soon", std::nullopt},
        {"inf", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RetryAfter::seconds(tooMany(c.header), now), c.seconds) << (c.header ? c.header : "none");
}

// Every provider's one rule: at least 60 s (doubling with each 429 in a row), at most 900 s,
// longer when the answer asks, never beyond 900 s however large or odd the value.
TEST(RateLimitPauseTest, TheOneRuleBoundsEveryPause)
{
    EXPECT_EQ(RateLimitPause::delay(0, std::nullopt), 60);
    EXPECT_EQ(RateLimitPause::delay(0, 0.0), 60);
    EXPECT_EQ(RateLimitPause::delay(0, 5.0), 60);
    EXPECT_EQ(RateLimitPause::delay(0, 300.0), 300);
    EXPECT_EQ(RateLimitPause::delay(0, 3600.0), 900);
    EXPECT_EQ(RateLimitPause::delay(0, 86400.0), 900);
    EXPECT_EQ(RateLimitPause::delay(0, 1e300), 900);
    EXPECT_EQ(RateLimitPause::delay(0, std::numeric_limits<double>::infinity()), 900);
    EXPECT_EQ(RateLimitPause::delay(0, std::numeric_limits<double>::quiet_NaN()), 60);
    EXPECT_EQ(RateLimitPause::delay(1, 30.0), 120);
    EXPECT_EQ(RateLimitPause::delay(9, std::nullopt), 900);
}

// Six 429 answers in a row, each with a different Retry-After: every pause is kept (stored, and
// read back by a relaunch), reported while it lasts, and gone after a good reading.
TEST(RateLimitPauseTest, PausesAreKeptReportedAndClearedRoundByRound)
{
    QTemporaryDir dir;
    auto defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    platform::ManualClock clock;
    RateLimitPause pause(UsageArchive(*defaults), QStringLiteral("cursor"), clock);
    EXPECT_NO_THROW(pause.gate());

    // "date": an HTTP date seven minutes after the round.
    const struct {
        const char* retryAfter;
        double kept;
    } rounds[] = {{nullptr, 60}, {"120", 120}, {"date", 420}, {"86400", 900}, {"1e300", 900}, {"-1", 900}};
    for (const auto& round : rounds) {
        const QByteArray date = QLocale::c()
                                    .toString(clock.now().toUTC().addSecs(420), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
                                    .toLatin1()
            + " GMT";
        const bool isDate = round.retryAfter && qstrcmp(round.retryAfter, "date") == 0;
        const UsageProviderError error = pause.rateLimited(tooMany(isDate ? date.constData() : round.retryAfter));
        EXPECT_EQ(error, UsageProviderError::rateLimited(round.kept)) << (round.retryAfter ? round.retryAfter : "none");
        const QDateTime until = clock.now().addMSecs(qint64(round.kept * 1000));
        EXPECT_EQ(pause.retryNoEarlierThan(), until);
        EXPECT_EQ(RateLimitPause(UsageArchive(*defaults), QStringLiteral("cursor"), clock).retryNoEarlierThan(), until);
        clock.advance(qint64(round.kept * 1000) - 1000);
        try {
            pause.gate();
            ADD_FAILURE() << "no pause";
        } catch (const UsageProviderError& left) {
            EXPECT_EQ(left, UsageProviderError::rateLimited(1));
        }
        clock.advance(1000);
        EXPECT_NO_THROW(pause.gate());
    }
    EXPECT_EQ(pause.consecutiveRateLimits(), 6);
    pause.clear();
    EXPECT_EQ(pause.consecutiveRateLimits(), 0);
    EXPECT_FALSE(UsageArchive(*defaults).backoffUntil(QStringLiteral("cursor"), clock.now()));
}

// Every provider turns an answer that is no success into its error by one rule; only a 429
// starts the pause (Retry-After read as the pause rule reads it).
TEST(AnswerFailureTest, OneRuleForEveryStatus)
{
    QTemporaryDir dir;
    auto defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    platform::ManualClock clock;
    RateLimitPause pause(UsageArchive(*defaults), QStringLiteral("grok"), clock);
    const struct {
        int status;
        UsageProviderError expected;
    } cases[] = {
        {0, UsageProviderError::badResponse(0)},       {401, UsageProviderError::needsAuth()},
        {403, UsageProviderError::needsAuth()},        {404, UsageProviderError::badResponse(404)},
        {302, UsageProviderError::badResponse(302)},   {500, UsageProviderError::badResponse(500)},
        {503, UsageProviderError::badResponse(503)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnswerFailure::of(Http::Answer{c.status, {}, {}}, pause), c.expected) << c.status;
        EXPECT_EQ(AnswerFailure::of(c.status), c.expected) << c.status;
        EXPECT_FALSE(pause.secondsLeft()) << c.status;
    }
    EXPECT_EQ(AnswerFailure::of(tooMany("120"), pause), UsageProviderError::rateLimited(120));
    EXPECT_EQ(pause.secondsLeft(), 120.0);
    EXPECT_EQ(pause.consecutiveRateLimits(), 1);
    // Without a pause to keep (a web page's own request) a 429 is only the answer it was.
    EXPECT_EQ(AnswerFailure::of(429), UsageProviderError::badResponse(429));
}
