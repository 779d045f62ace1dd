#include "platform/Clock.h"
#include "platform/testing/InMemoryKeychain.h"
#include "platform/Logging.h"
#include "platform/testing/ManualClock.h"
#include "providers/antigravity/AntigravityActivity.h"
#include "providers/antigravity/AntigravityCredentials.h"
#include "support/TempHome.h"
#include "usage/UsageProviderError.h"
#include "providers/ProviderPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using platform::InMemoryKeychain;
using Status = platform::Keychain::Status;

namespace {

QByteArray login(const QByteArray& expiry, const QByteArray& extra = R"("auth_method":"consumer",)")
{
    return "{" + extra + R"("token":{"access_token":"ya29.token","expiry":")" + expiry + R"(","refresh_token":"r"}})";
}

QByteArray prefixed(const QByteArray& json)
{
    return "go-keyring-base64:" + json.toBase64();
}

UsageProviderError errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const UsageProviderError& error) {
        return error;
    }
    ADD_FAILURE() << "nothing was thrown";
    return UsageProviderError::badResponse(-1);
}

} // namespace

TEST(AntigravityCredentialsTest, EveryStoredFormDecodes)
{
    const QDateTime expiry(QDate(2026, 5, 1), QTime(10, 0, 0, 123), QTimeZone::utc());
    const QByteArray json = login("2026-05-01T12:00:00.123456789+02:00");
    // With the prefix, Base64 alone, and the JSON itself (as the keyring library keeps it here).
    for (const QByteArray& value : {prefixed(json), json.toBase64(), json}) {
        const std::optional<AntigravityCredentials> c = AntigravityCredentials::decode(value);
        ASSERT_TRUE(c) << value.constData();
        EXPECT_EQ(c->accessToken, QStringLiteral("ya29.token"));
        EXPECT_EQ(c->expiresAt, expiry);
        EXPECT_EQ(c->authMethod, QStringLiteral("consumer"));
    }
    EXPECT_EQ(AntigravityCredentials::decode(prefixed(login("2026-05-01T10:00:00Z")))->expiresAt,
              QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));

    struct Case {
        const char* what;
        QByteArray value;
    };
    const Case unreadable[] = {
        {"prefix in capitals", "GO-KEYRING-BASE64:" + json.toBase64()},
        {"Base64 broken over lines", "go-keyring-base64:" + json.toBase64().insert(8, '\n')},
        {"Base64 without padding", "go-keyring-base64:" + json.toBase64(QByteArray::OmitTrailingEquals)},
        {"date and time apart", prefixed(login("2026-05-01 10:00:00Z"))},
        {"no sign-in kind", prefixed(login("2026-05-01T10:00:00Z", ""))},
        {"token that would split a header",
         prefixed(R"({"auth_method":"consumer","token":{"access_token":"a\r\nX: 1","expiry":"2026-05-01T10:00:00Z"}})")},
        {"not UTF-8", "\xff\xfe"},
        {"empty", ""},
    };
    for (const Case& c : unreadable)
        EXPECT_EQ(AntigravityCredentials::decode(c.value), std::nullopt) << c.what;

    // The expiry instant itself is expired.
    const AntigravityCredentials c{QStringLiteral("t"), expiry, QStringLiteral("consumer")};
    EXPECT_TRUE(c.isExpired(expiry));
    EXPECT_FALSE(c.isExpired(expiry.addSecs(-1)));
}

TEST(AntigravityCredentialsTest, KeyringFailuresAndTheCache)
{
    platform::TestLogSink log;
    platform::ManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc())};
    auto keychain = std::make_shared<InMemoryKeychain>();
    AntigravityLogin cached(keychain);

    // No item: logged once, then repeated from memory without reading the keyring.
    EXPECT_EQ(errorOf([&] { cached.credentials(clock.now()); }), UsageProviderError::needsAuth());
    EXPECT_TRUE(log.contains(QStringLiteral("Antigravity keyring read failed")));
    log.clear();
    keychain->clearCalls();
    clock.advance(10'000);
    EXPECT_EQ(errorOf([&] { cached.credentials(clock.now()); }), UsageProviderError::needsAuth());
    EXPECT_FALSE(keychain->calls().contains(QStringLiteral("readItem")));
    EXPECT_TRUE(log.lines().isEmpty());
    // Read again after the pause, still without an item: the state has not changed, nothing is logged.
    clock.advance(300'000);
    EXPECT_EQ(errorOf([&] { cached.credentials(clock.now()); }), UsageProviderError::needsAuth());
    EXPECT_TRUE(log.lines().isEmpty());

    // The item appears: read once the pause is over; then served from the cache.
    keychain->setNow(clock.now());
    keychain->insert({AntigravityCredentials::service, AntigravityCredentials::account, QStringLiteral("Antigravity"),
                      prefixed(login("2026-05-01T10:00:00Z")), {}, false});
    EXPECT_EQ(errorOf([&] { cached.credentials(clock.now()); }), UsageProviderError::needsAuth());
    clock.advance(300'000);
    EXPECT_EQ(cached.credentials(clock.now()).accessToken, QStringLiteral("ya29.token"));
    keychain->clearCalls();
    EXPECT_EQ(cached.credentials(clock.now()).accessToken, QStringLiteral("ya29.token"));
    EXPECT_FALSE(keychain->calls().contains(QStringLiteral("readItem"))); // its date looked at, not its secret

    // A refused keyring, and none at all, on a fresh cache.
    for (const auto& [status, expected] : {std::pair{Status::AccessDenied, UsageProviderError::accessDenied()},
                                           std::pair{Status::Unavailable,
                                                     UsageProviderError::credentialExpired(AntigravityCredentials::noKeyringHint)},
                                           std::pair{Status::Failed, UsageProviderError::needsAuth()}}) {
        keychain->failNext(QStringLiteral("readItem"), status);
        AntigravityLogin fresh(keychain);
        EXPECT_EQ(errorOf([&] { fresh.credentials(clock.now()); }), expected);
        keychain->failNext(QStringLiteral("readItem"), Status::Ok);
    }
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.message.contains(QStringLiteral("ya29"))) << line.message.toStdString();
}

TEST(AntigravityCredentialsTest, AReplacedItemIsReadBeforeTheNextRequest)
{
    // Antigravity signs in again (another account) while its old token is still good: each
    // replacement is what the next lookup gives, and an unchanged item is not read again.
    platform::ManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc())};
    auto keychain = std::make_shared<InMemoryKeychain>();
    AntigravityLogin cached(keychain);
    const QByteArray expiry = "2026-05-01T12:00:00Z";
    keychain->setNow(clock.now());
    keychain->insert({AntigravityCredentials::service, AntigravityCredentials::account, QStringLiteral("Antigravity"),
                      login(expiry), clock.now(), false});
    EXPECT_EQ(cached.credentials(clock.now()).accessToken, QStringLiteral("ya29.token"));
    for (int round = 1; round <= 4; ++round) {
        clock.advance(60'000);
        keychain->setNow(clock.now());
        const QByteArray token = "ya29.account-" + QByteArray::number(round);
        ASSERT_EQ(keychain->update(AntigravityCredentials::service, AntigravityCredentials::account,
                                   prefixed(login(expiry).replace("ya29.token", token)), false),
                  Status::Ok);
        keychain->clearCalls();
        EXPECT_EQ(cached.credentials(clock.now()).accessToken, QString::fromLatin1(token)) << round;
        EXPECT_EQ(keychain->calls().count(QStringLiteral("readItem")), 1) << round;
        EXPECT_EQ(cached.credentials(clock.now()).accessToken, QString::fromLatin1(token)) << round;
        EXPECT_EQ(keychain->calls().count(QStringLiteral("readItem")), 1) << round;
    }
}

TEST(AntigravityCredentialsTest, ADismissedPromptSticksUntilTheItemChanges)
{
    platform::ManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc())};
    auto keychain = std::make_shared<InMemoryKeychain>();
    keychain->insert({AntigravityCredentials::service, AntigravityCredentials::account, QStringLiteral("Antigravity"),
                      prefixed(login("2026-05-01T10:00:00Z")), clock.now().addSecs(-60), false});
    AntigravityLogin cached(keychain);
    const auto reads = [&] { return int(keychain->calls().count(QStringLiteral("readItem"))); };

    // The person dismisses the unlock prompt.
    keychain->failNext(QStringLiteral("readItem"), Status::AccessDenied);
    EXPECT_EQ(errorOf([&] { cached.credentials(clock.now()); }), UsageProviderError::accessDenied());
    EXPECT_EQ(reads(), 1);
    keychain->failNext(QStringLiteral("readItem"), Status::Ok);

    // An hour of refreshes later the item is the same: no prompt again.
    for (int i = 0; i < 12; ++i) {
        clock.advance(300'000);
        EXPECT_EQ(errorOf([&] { cached.credentials(clock.now()); }), UsageProviderError::accessDenied());
    }
    EXPECT_EQ(reads(), 1);

    // Antigravity writes its item again: asked once more, and read.
    keychain->setNow(clock.now());
    ASSERT_EQ(keychain->update(AntigravityCredentials::service, AntigravityCredentials::account,
                               prefixed(login("2026-05-01T12:00:00Z")), false),
              Status::Ok);
    EXPECT_EQ(cached.credentials(clock.now()).accessToken, QStringLiteral("ya29.token"));
    EXPECT_EQ(reads(), 2);

    // A refusal also ends when the person asks again (the store's retry empties the login).
    AntigravityLogin other(keychain);
    keychain->failNext(QStringLiteral("readItem"), Status::AccessDenied);
    EXPECT_EQ(errorOf([&] { other.credentials(clock.now()); }), UsageProviderError::accessDenied());
    keychain->failNext(QStringLiteral("readItem"), Status::Ok);
    other.invalidate();
    EXPECT_EQ(other.credentials(clock.now()).accessToken, QStringLiteral("ya29.token"));
}

namespace {

class AntigravityActivityTest : public ::testing::Test {
protected:
    QString brain() const { return AntigravityActivity::brainIn(home.path()); }
    void transcript(const QString& conversation, const QByteArray& lines)
    {
        home.write(QStringLiteral(".gemini/antigravity/brain/") + conversation + "/.system_generated/logs/transcript.jsonl", lines);
    }
    static QByteArray step(const char* createdAt, const char* source = "MODEL")
    {
        return QByteArray(R"({"created_at":")") + createdAt + R"(","source":")" + source + "\",\"step\":1}\n";
    }
    AntigravityActivity today() const { return AntigravityActivity::today(brain(), now, zone); }

    TempHome home;
    const QTimeZone zone{7200}; // two hours east of UTC
    const QDateTime now{QDate(2026, 3, 10), QTime(12, 0), QTimeZone(7200)};
};

} // namespace

TEST_F(AntigravityActivityTest, CountsTodaysModelStepsOnTheLocalDay)
{
    transcript("a", step("2026-03-10T08:00:00Z") + step("2026-03-10T09:30:00.250Z") + step("2026-03-10T09:00:00Z", "USER")
                        + step("2026-03-09T08:00:00Z") + "not json\n\n" + R"({"created_at":"2026-03-10T09:00:00Z"})" "\n");
    // 23:59 local yesterday and 00:01 local today (UTC+2).
    transcript("b", step("2026-03-09T21:59:00Z") + step("2026-03-09T22:01:00+00:00"));
    QDir().mkpath(brain() + "/no-transcript");
    const AntigravityActivity activity = today();
    EXPECT_TRUE(activity.isAvailable);
    EXPECT_EQ(activity.requestsToday, 3);
    EXPECT_EQ(activity.lastRequest, QDateTime(QDate(2026, 3, 10), QTime(9, 30, 0, 250), QTimeZone::utc()));
}

TEST_F(AntigravityActivityTest, AnyUnreadableTranscriptMakesTheCountUnavailable)
{
    EXPECT_EQ(today(), AntigravityActivity{}); // no brain folder
    QDir().mkpath(brain());
    EXPECT_EQ(today(), (AntigravityActivity{0, std::nullopt, true}));

    transcript("good", step("2026-03-10T08:00:00Z"));
    transcript("bad", "\xff\xfe\n");
    EXPECT_FALSE(today().isAvailable);
    QDir(brain() + "/bad").removeRecursively();

    QDir().mkpath(brain() + "/folder/.system_generated/logs/transcript.jsonl");
    EXPECT_FALSE(today().isAvailable);
    QDir(brain() + "/folder").removeRecursively();

    const QString big = home.write(".gemini/antigravity/brain/big/.system_generated/logs/transcript.jsonl", {});
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(AntigravityActivity::transcriptLimit + 1));
    file.close();
    EXPECT_FALSE(today().isAvailable);
    ASSERT_TRUE(QFile(big).resize(AntigravityActivity::transcriptLimit));
    EXPECT_EQ(today().requestsToday, 1); // exactly at the limit: read (its zero bytes are no steps)
}
