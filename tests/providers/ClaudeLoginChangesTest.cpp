#include "ClaudeProviderFixture.h"
#include "providers/ProviderPrinters.h"

#include <QFileInfo>

#include <sys/stat.h>

// Claude Code's login changing under a running provider: a new login on disk, a token the
// server refuses, a renewal that fails. Every round checks the token each request carried.

namespace {

class ClaudeLoginChangesTest : public ClaudeProviderTest {
protected:
    // Writes Claude Code's login as Claude Code would, later than anything read or mirrored
    // so far (file times tick coarser than the clock the mirror is dated by).
    void claudeCodeWrites(const QByteArray& json)
    {
        const QString file = home.path() + "/.claude/.credentials.json";
        const qint64 before = modifiedMs(file);
        QDateTime newest = QDateTime::currentDateTimeUtc();
        for (const auto& item : secrets->items())
            newest = std::max(newest, item.modifiedAt);
        for (int i = 0; i < 100'000; ++i) {
            writeLogin(json);
            const qint64 now = modifiedMs(file);
            if (now != before && now > newest.toMSecsSinceEpoch())
                return;
        }
        ADD_FAILURE() << "the file's time never moved on";
    }
    static qint64 modifiedMs(const QString& file)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(file).constData(), &info) != 0)
            return -1;
        return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    }
    void enqueueToken(int status, const QByteArray& body)
    {
        server.enqueue("/v1/oauth/token", LoopbackHttpServer::Reply::json(status, body));
    }
    QList<LoopbackHttpServer::Request> tokenRequests() const
    {
        QList<LoopbackHttpServer::Request> out;
        for (const auto& request : server.requests()) {
            if (request.path == "/v1/oauth/token")
                out.append(request);
        }
        return out;
    }
    QString fileToken() const
    {
        const auto login = ClaudeCredentials::decode(readFile(home.path() + "/.claude/.credentials.json"));
        return login ? login->accessToken : QString();
    }
    static QByteArray renewed(const QString& access, const QString& refresh)
    {
        return QStringLiteral(R"({"access_token":"%1","refresh_token":"%2","expires_in":3600})")
            .arg(access, refresh)
            .toUtf8();
    }
    static const QString refused;
};

const QString ClaudeLoginChangesTest::refused =
    QStringLiteral("Claude refused the login Claude Code saved. Sign in again: run `claude` and type /login.");

} // namespace

TEST_F(ClaudeLoginChangesTest, ALoginClaudeCodeWritesIsSentByTheNextRequest)
{
    // Six readings; before each, Claude Code signs in again (another account, an unexpired
    // token): the request carries the new token, and our mirror follows, never ahead of it.
    auto provider = makeDefault();
    for (int round = 1; round <= 6; ++round) {
        const QString token = QStringLiteral("sk-%1").arg(round);
        claudeCodeWrites(claudeLoginJson(token, clock.now().addSecs(3600), QStringLiteral("rt-%1").arg(round)));
        // Two readings of each login: both send it.
        for (int reading = 1; reading <= 2; ++reading) {
            enqueueUsage();
            EXPECT_TRUE(snapshotOf(fetch(*provider)).status.isOk()) << round;
            ASSERT_EQ(usageRequests().size(), 2 * (round - 1) + reading);
            EXPECT_EQ(usageRequests().last().header("authorization"), "Bearer " + token.toUtf8()) << round;
            ASSERT_TRUE(mirror()) << round;
            EXPECT_EQ(mirror()->accessToken, token) << round;
        }
    }
    EXPECT_TRUE(tokenRequests().isEmpty());
    expectNoSecretLogged({"sk-1", "sk-6", "rt-1", "rt-6"});
}

TEST_F(ClaudeLoginChangesTest, ARefusedLoginIsRenewedOnceThenToldAndNeverSentAgain)
{
    claudeCodeWrites(claudeLoginJson("sk-1", clock.now().addSecs(3600), QStringLiteral("rt-1")));
    auto provider = makeDefault();

    // 1: read well.
    enqueueUsage();
    EXPECT_TRUE(snapshotOf(fetch(*provider)).status.isOk());

    // 2: the token is refused; its refresh token renews it once and the renewed token reads.
    enqueueUsage(401, "{}");
    enqueueToken(200, renewed("sk-2", "rt-2"));
    enqueueUsage();
    EXPECT_TRUE(snapshotOf(fetch(*provider)).status.isOk());
    ASSERT_EQ(usageRequests().size(), 3);
    EXPECT_EQ(usageRequests()[1].header("authorization"), "Bearer sk-1");
    EXPECT_EQ(usageRequests()[2].header("authorization"), "Bearer sk-2");
    ASSERT_EQ(tokenRequests().size(), 1);
    EXPECT_TRUE(tokenRequests()[0].body.contains("\"rt-1\""));
    EXPECT_EQ(fileToken(), "sk-2"); // handed back to Claude Code

    // 3: the renewed token is refused too, and so is its renewal (a server error): the card
    // says the saved login was refused and what to do.
    enqueueUsage(401, "{}");
    enqueueToken(500, "{}");
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::credentialExpired(refused));
    ASSERT_EQ(usageRequests().size(), 4);
    EXPECT_EQ(usageRequests()[3].header("authorization"), "Bearer sk-2");
    ASSERT_EQ(tokenRequests().size(), 2);
    EXPECT_TRUE(tokenRequests()[1].body.contains("\"rt-2\""));

    // 4 and 5: the refused login is neither sent nor renewed again.
    for (int round = 4; round <= 5; ++round) {
        EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::credentialExpired(refused)) << round;
        EXPECT_EQ(usageRequests().size(), 4) << round;
        EXPECT_EQ(tokenRequests().size(), 2) << round;
    }

    // 6: Claude Code signs in again: the new login is sent at once.
    claudeCodeWrites(claudeLoginJson("sk-6", clock.now().addSecs(3600), QStringLiteral("rt-6")));
    enqueueUsage();
    EXPECT_TRUE(snapshotOf(fetch(*provider)).status.isOk());
    ASSERT_EQ(usageRequests().size(), 5);
    EXPECT_EQ(usageRequests()[4].header("authorization"), "Bearer sk-6");
    expectNoSecretLogged({"sk-1", "sk-2", "sk-6", "rt-1", "rt-2"});
}

TEST_F(ClaudeLoginChangesTest, ARefusedLoginWithoutRefreshTokenIsToldAtOnce)
{
    claudeCodeWrites(claudeLoginJson("sk-1", clock.now().addSecs(3600), std::nullopt));
    auto provider = makeDefault();
    enqueueUsage(401, "{}");
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::credentialExpired(refused));
    EXPECT_EQ(usageRequests().size(), 1); // the same token is not sent twice
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::credentialExpired(refused));
    EXPECT_EQ(usageRequests().size(), 1);
    EXPECT_TRUE(tokenRequests().isEmpty());
}

TEST_F(ClaudeLoginChangesTest, AnExpiredLoginWhoseRenewalFailsSaysSo)
{
    claudeCodeWrites(claudeLoginJson("sk-old", clock.now().addSecs(-60), QStringLiteral("rt-old")));
    auto provider = makeDefault();
    // Two failed renewals in a row, each tried (a server error may pass), then one that works.
    for (int round = 1; round <= 2; ++round) {
        enqueueToken(503, "{}");
        EXPECT_EQ(errorOf(fetch(*provider)),
                  UsageProviderError::credentialExpired(
                      "Claude Code's saved login has expired, and renewing it failed (the sign-in server answered "
                      "HTTP 503). Tallyvane tries again at the next refresh; if it keeps failing, run `claude` and "
                      "type /login."))
            << round;
        EXPECT_EQ(tokenRequests().size(), round);
        EXPECT_TRUE(usageRequests().isEmpty());
    }
    enqueueToken(200, renewed("sk-new", "rt-new"));
    enqueueUsage();
    EXPECT_TRUE(snapshotOf(fetch(*provider)).status.isOk());
    ASSERT_EQ(usageRequests().size(), 1);
    EXPECT_EQ(usageRequests()[0].header("authorization"), "Bearer sk-new");

    // An expired login that has no refresh token says so too.
    claudeCodeWrites(claudeLoginJson("sk-dead", clock.now().addSecs(-60), std::nullopt));
    EXPECT_EQ(errorOf(fetch(*provider)),
              UsageProviderError::credentialExpired("Claude Code's saved login has expired and can't be renewed. "
                                                    "Sign in again: run `claude` and type /login."));
    EXPECT_EQ(usageRequests().size(), 1);
}
