#include "AgentProviderFixture.h"

#include "platform/testing/InMemoryKeychain.h"
#include "platform/ProcessTable.h"
#include "platform/testing/FakeProcessTable.h"
#include "platform/testing/ManualClock.h"
#include "providers/antigravity/AntigravityProvider.h"
#include "providers/ProviderPrinters.h"

#include <QDir>
#include <QSemaphore>

using Status = platform::Keychain::Status;

namespace {

const char* const loadPath = "/v1internal:loadCodeAssist";
const char* const quotaPath = "/v1internal:retrieveUserQuotaSummary";

class AntigravityTest : public AgentProviderTest {
protected:
    AntigravityTest()
    {
        clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0), QTimeZone::systemTimeZone()));
        provider = std::make_unique<AntigravityProvider>(
            network, archive, AntigravityProvider::Environment{keychain, processes, clock, server.baseUrl(), home.path()});
    }

    void signIn(const QDateTime& expiry, const QString& method = QStringLiteral("consumer"))
    {
        const QByteArray json = QStringLiteral(R"({"auth_method":"%1","token":{"access_token":"ya29.secret","expiry":"%2"}})")
                                    .arg(method, expiry.toUTC().toString(Qt::ISODate))
                                    .toUtf8();
        keychain->setNow(clock.now());
        keychain->insert({AntigravityCredentials::service, AntigravityCredentials::account, QStringLiteral("Antigravity"),
                          "go-keyring-base64:" + json.toBase64(), {}, false});
    }
    // The language server: a live process of ours whose descriptor names the HTTPS server.
    void runLanguageServer(LoopbackHttpServer& https)
    {
        processes->addProcess(4711, {QStringLiteral("language_server_linux_x64")}, {https.port()});
        home.write(".gemini/antigravity/daemon/hub_1.json",
                   QStringLiteral(R"({"pid":4711,"httpsPort":%1,"csrfToken":"csrf"})").arg(https.port()).toUtf8());
    }
    void modelSteps(int count)
    {
        QByteArray lines;
        for (int i = 0; i < count; ++i)
            lines += R"({"created_at":")" + clock.now().toUTC().toString(Qt::ISODate).toUtf8() + R"(","source":"MODEL"})" "\n";
        home.write(".gemini/antigravity/brain/c1/.system_generated/logs/transcript.jsonl", lines);
    }
    int keychainReads() const { return int(keychain->calls().count(QStringLiteral("readItem"))); }

    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    std::shared_ptr<platform::FakeProcessTable> processes = std::make_shared<platform::FakeProcessTable>();
    std::unique_ptr<AntigravityProvider> provider;
};

// A keyring whose lookups wait until the test opens the gate.
class GatedKeychain final : public platform::Keychain {
public:
    explicit GatedKeychain(std::shared_ptr<platform::Keychain> inner) : m_inner(std::move(inner)) {}
    void open() { m_gate.release(1000); }

    Result<std::vector<ItemInfo>> find(const QString& service, const std::optional<QString>& account) override
    {
        m_gate.acquire();
        m_gate.release();
        return m_inner->find(service, account);
    }
    Result<Secret> readItem(const QByteArray& ref, bool allowPrompt) override { return m_inner->readItem(ref, allowPrompt); }
    Status add(const QString& service, const QString& account, const QString& label, const QByteArray& secret,
               bool allowPrompt) override
    {
        return m_inner->add(service, account, label, secret, allowPrompt);
    }
    Status update(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt) override
    {
        return m_inner->update(service, account, secret, allowPrompt);
    }
    Status remove(const QString& service, const QString& account) override { return m_inner->remove(service, account); }

private:
    std::shared_ptr<platform::Keychain> m_inner;
    QSemaphore m_gate;
};

const QByteArray bridgeAnswer = R"({"response":{"groups":[{"displayName":"Pro Models","buckets":[
    {"bucketId":"gemini-5h","window":"5h","remainingFraction":0.9},
    {"bucketId":"gemini-weekly","window":"weekly","remainingFraction":0.4}]}]}})";

} // namespace

TEST_F(AntigravityTest, TheLanguageServerIsPreferredAndItsSilenceLaterMeansExpired)
{
    ASSERT_TRUE(LoopbackHttpServer::httpsAvailable());
    LoopbackHttpServer https(LoopbackHttpServer::Scheme::Https);
    runLanguageServer(https);
    https.enqueue(Reply::json(200, bridgeAnswer));
    const ProviderSnapshot reading = snapshotOf(fetch(*provider));
    EXPECT_EQ(reading.id, QStringLiteral("gemini"));
    EXPECT_EQ(reading.displayName, QStringLiteral("Antigravity"));
    EXPECT_EQ(reading.fidelity, Fidelity::Official);
    EXPECT_EQ(reading.headlineID, QStringLiteral("gemini-weekly"));
    EXPECT_EQ(ids(reading.windows), (QStringList{"gemini-5h", "gemini-weekly"}));
    EXPECT_EQ(https.requests().at(0).header("x-codeium-csrf-token"), "csrf");

    // The endpoint is kept: the next reading asks it without looking again.
    processes->clearCalls();
    https.enqueue(Reply::json(200, R"({"response":{"groups":[{"buckets":[{"bucketId":"b","remainingFraction":1}]}]}})"));
    EXPECT_EQ(snapshotOf(fetch(*provider)).headlineID, QStringLiteral("b"));
    EXPECT_TRUE(processes->calls().isEmpty());

    // Antigravity quits: expired, without a keyring read or a cloud request.
    processes->removeProcess(4711);
    https.setFallback(Reply::json(503, "{}"));
    signIn(clock.now().addSecs(3600));
    keychain->clearCalls();
    EXPECT_EQ(errorOf(fetch(*provider)),
              UsageProviderError::credentialExpired(
                  "Antigravity has quit, so its usage can't be read. Open Antigravity to read it again."));
    EXPECT_EQ(provider->bridge(), std::nullopt);
    EXPECT_EQ(keychainReads(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AntigravityTest, WithoutASignInTheHistoryTellsNeverFromLapsed)
{
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    home.write(".gemini/antigravity/conversation_summaries.db", "");
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::credentialExpired(AntigravityCredentials::lapsedHint));
    EXPECT_TRUE(server.requests().isEmpty());

    // A token whose expiry is now is expired; no request is made.
    auto fresh = std::make_unique<AntigravityProvider>(
        network, archive, AntigravityProvider::Environment{keychain, processes, clock, server.baseUrl(), home.path()});
    signIn(clock.now());
    EXPECT_EQ(errorOf(fetch(*fresh)), UsageProviderError::credentialExpired(AntigravityCredentials::lapsedHint));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AntigravityTest, TheCloudQuotaWithTheKeyringToken)
{
    signIn(clock.now().addSecs(3600));
    server.enqueue(loadPath, Reply::json(200, "{}"));
    server.enqueue(quotaPath, Reply::json(200, R"({"quotaGroups":[{"displayName":"G","buckets":[{"name":"g1","used":5,"limit":10,
        "resetTime":"2026-03-11T00:00:00Z"}]}],"buckets":[{"name":"top","displayName":"Top","used":1,"limit":4}]})"));
    const ProviderSnapshot reading = snapshotOf(fetch(*provider));
    EXPECT_EQ(reading.fidelity, Fidelity::Official);
    EXPECT_EQ(reading.headlineID, std::nullopt);
    EXPECT_EQ(ids(reading.windows), (QStringList{"g1", "top"}));
    EXPECT_DOUBLE_EQ(*reading.windows[0].usedFraction, 0.5);
    EXPECT_EQ(reading.windows[1].label, QStringLiteral("Top"));

    ASSERT_EQ(server.requests().size(), 2);
    const auto load = server.requests()[0];
    EXPECT_EQ(load.method, "POST");
    EXPECT_EQ(load.path, loadPath);
    EXPECT_EQ(load.header("authorization"), "Bearer ya29.secret");
    EXPECT_EQ(load.body, R"({"metadata":{"pluginType":"GEMINI"}})");
    EXPECT_EQ(server.requests()[1].body, "{}");
    EXPECT_EQ(server.requests()[1].header("authorization"), "Bearer ya29.secret");
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.message.contains(QStringLiteral("ya29"))) << line.message.toStdString();

    // The account from the same sign-in.
    const std::optional<ProviderAccount> account = settledAccount(*provider);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->plan, QStringLiteral("Personal"));
    EXPECT_EQ(account->source, QStringLiteral("Antigravity"));
    EXPECT_EQ(provider->signInRoute().kind, SignInRoute::Kind::OpenApp);
}

TEST_F(AntigravityTest, CodeAssistAnswers)
{
    signIn(clock.now().addSecs(3600));
    struct Case {
        Reply answer;
        UsageProviderError expected;
    };
    const Case cases[] = {
        {Reply::json(403, "{}"), UsageProviderError::needsAuth()},
        {Reply::json(204, ""), UsageProviderError::badResponse(204)},
        {Reply::json(500, "{}"), UsageProviderError::badResponse(500)},
    };
    for (const Case& c : cases) {
        server.enqueue(loadPath, c.answer);
        EXPECT_EQ(errorOf(fetch(*provider)), c.expected) << c.expected.code().toStdString();
    }
    // None of them emptied the cache: the keyring was read once.
    EXPECT_EQ(keychainReads(), 1);

    // A 401 does: the next reading reads the keyring again.
    server.enqueue(loadPath, Reply::json(401, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    server.enqueue(loadPath, Reply::json(403, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    EXPECT_EQ(keychainReads(), 2);
}

TEST_F(AntigravityTest, WithoutAQuotaTodaysRequestsAreCounted)
{
    signIn(clock.now().addSecs(3600));
    // A failed quota request is no error: the transcripts are counted instead.
    modelSteps(7);
    server.enqueue(loadPath, Reply::json(200, "{}"));
    server.enqueue(quotaPath, Reply::json(500, "{}"));
    ProviderSnapshot reading = snapshotOf(fetch(*provider));
    EXPECT_EQ(reading.fidelity, Fidelity::Derived);
    ASSERT_EQ(reading.windows.size(), 1);
    EXPECT_EQ(reading.windows[0].id, QStringLiteral("requests"));
    EXPECT_EQ(reading.windows[0].label, QStringLiteral("Requests today · no limit published"));
    EXPECT_EQ(reading.windows[0].used, 7);
    EXPECT_EQ(reading.windows[0].usedFraction, std::nullopt);

    // Only unusable buckets: the count too; a brain without transcripts counts 0.
    QDir(home.path() + "/.gemini/antigravity/brain/c1").removeRecursively();
    server.enqueue(loadPath, Reply::json(200, "{}"));
    server.enqueue(quotaPath, Reply::json(200, R"({"buckets":[{"name":"x","used":0,"limit":0}]})"));
    EXPECT_EQ(snapshotOf(fetch(*provider)).windows.at(0).used, 0);

    // No brain folder at all: the reading fails.
    QDir(home.path() + "/.gemini/antigravity/brain").removeRecursively();
    server.enqueue(loadPath, Reply::json(200, "{}"));
    server.enqueue(quotaPath, Reply::json(404, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::badResponse(0));
}

TEST(AntigravityCloudWindowsTest, BucketsWithinTheirLimits)
{
    const QByteArray body = R"({"buckets":[
        {"name":"zero","used":0,"limit":0},
        {"name":"over","used":150,"limit":100},
        {"name":"too-far","used":151,"limit":100},
        {"name":"negative","used":-1,"limit":100},
        {"displayName":"Flash","used":3,"limit":10},
        {"name":"a","displayName":"B","used":1,"limit":2},
        {"used":1,"limit":2},
        {"name":"no-limit","used":1}],
      "quotaGroups":[{"buckets":[{"name":"grouped","used":1,"limit":1}]},{"displayName":"empty"}]})";
    const QList<LimitWindow> windows = AntigravityProvider::cloudWindows(body);
    QStringList seen;
    for (const LimitWindow& w : windows)
        seen.append(QStringLiteral("%1|%2|%3").arg(w.id, w.label).arg(*w.usedFraction));
    EXPECT_EQ(seen, (QStringList{"grouped|grouped|1", "over|over|1.5", "Flash|Flash|0.3", "a|B|0.5", "Usage|Usage|0.5"}));

    for (const QByteArray& unusable : {QByteArray("[]"), QByteArray(R"({"buckets":[{"name":"x","used":"1","limit":2}]})"),
                                       QByteArray(R"({"buckets":{"name":"x"}})"), QByteArray(R"({"quotaGroups":[1]})")})
        EXPECT_TRUE(AntigravityProvider::cloudWindows(unusable).isEmpty()) << unusable.constData();
}

TEST_F(AntigravityTest, AccountPlans)
{
    EXPECT_EQ(settledAccount(*provider), std::nullopt);
    signIn(clock.now().addSecs(-60), QStringLiteral("enterprise"));
    provider->forgetCredentials();
    const std::optional<ProviderAccount> account = settledAccount(*provider);
    ASSERT_TRUE(account); // an expired sign-in still names the account
    EXPECT_EQ(account->plan, QStringLiteral("enterprise"));
    EXPECT_EQ(account->label, std::nullopt);
}

// The cloud's 429 pauses by the rule every provider follows: Retry-After as seconds or an HTTP
// date, at least 60 s, at most 900 s; nothing is sent while it lasts, and the next request
// goes out when it ends.
TEST_F(AntigravityTest, TheCloudsRateLimitPausesByTheOneRule)
{
    signIn(clock.now().addSecs(86400));
    const struct {
        QByteArray retryAfter;
        double pause;
    } rounds[] = {{"120", 120}, {"date", 300}, {"", 240}, {"86400", 900}, {"1e300", 900}, {"5", 900}};
    // Every other answer comes from the quota call, after Code Assist answered: the same
    // rule, the same count.
    bool onQuota = false;
    for (const auto& round : rounds) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!round.retryAfter.isEmpty())
            headers.append({"Retry-After", round.retryAfter == "date" ? httpDateIn(300) : round.retryAfter});
        if (onQuota) {
            server.enqueue(loadPath, Reply::json(200, "{}"));
            server.enqueue(quotaPath, Reply::json(429, "{}", headers));
        } else {
            server.enqueue(loadPath, Reply::json(429, "{}", headers));
        }
        const qsizetype sent = server.requests().size();
        EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(round.pause)) << round.retryAfter.constData();
        EXPECT_EQ(server.requests().size(), sent + (onQuota ? 2 : 1));
        EXPECT_EQ(server.requests().last().path, onQuota ? quotaPath : loadPath);
        onQuota = !onQuota;
        const qsizetype answered = server.requests().size();
        EXPECT_EQ(storedBackoff("gemini"), clock.now().addMSecs(qint64(round.pause * 1000)));
        clock.advance(qint64(round.pause * 1000) - 1000);
        EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(1));
        EXPECT_EQ(server.requests().size(), answered); // nothing sent while it lasts
        clock.advance(1000);
    }
    server.enqueue(loadPath, Reply::json(200, "{}"));
    server.enqueue(quotaPath, Reply::json(200, R"({"buckets":[{"name":"pro","used":1,"limit":4}]})"));
    EXPECT_EQ(snapshotOf(fetch(*provider)).windows.size(), 1);
    EXPECT_FALSE(storedBackoff("gemini"));
}

TEST_F(AntigravityTest, AnAccountReadOutlivesTheProviderAndItsClock)
{
    signIn(clock.now().addSecs(3600));
    auto gated = std::make_shared<GatedKeychain>(keychain);
    auto ownClock = std::make_unique<platform::ManualClock>(clock.now());
    auto doomed = std::make_unique<AntigravityProvider>(
        network, archive, AntigravityProvider::Environment{gated, processes, *ownClock, server.baseUrl(), home.path()});
    EXPECT_EQ(doomed->account(), std::nullopt); // starts the read, which waits in the keyring
    doomed.reset();
    ownClock.reset();
    gated->open();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(keychainReads(), 1); // the read ran to its end, on nothing that was gone
}
