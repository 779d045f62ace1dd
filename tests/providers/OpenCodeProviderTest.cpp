#include "AgentProviderFixture.h"

#include "providers/opencode/OpenCodeProvider.h"
#include "providers/ProviderPrinters.h"

#include <QFile>
#include <QProcess>

class OpenCodeTest : public AgentProviderTest {
protected:
    QString keyPath() const { return home.path() + "/.local/share/opencode/auth.json"; }
    void writeKey(const QByteArray& json) { home.write(".local/share/opencode/auth.json", json); }
    std::unique_ptr<OpenCodeProvider> makeProvider()
    {
        return std::make_unique<OpenCodeProvider>(network, keyPath(), archive, clock, server.baseUrl(), home.path());
    }
    // An executable file at home-relative path.
    QString installProgram(const QString& relative)
    {
        const QString path = home.write(relative, "#!/bin/sh\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    static inline const QByteArray kUsage =
        R"({"usage":{"rolling":{"percent":30,"resetsAt":"2026-01-01T05:00:00.123Z"},)"
        R"("weekly":{"percent":100,"resetsAt":"2026-01-07T00:00:00Z"},"monthly":{"percent":"5"}}})";
};

TEST_F(OpenCodeTest, TheGoKeyFromOpenCodesAuthFile)
{
    const struct {
        QByteArray file;
        std::optional<QString> key;
    } cases[] = {
        {R"({"opencode-go":{"type":"api","key":"k1"}})", "k1"},
        {R"({"opencode-go":"plain"})", "plain"},
        {R"({"opencode-go":{"key":"","token":"t"}})", "t"},
        {R"({"opencode-go":{"apiKey":" "}})", " "},
        {R"({"anthropic":{"key":"x"}})", std::nullopt},
        {R"({"opencode-go":7})", std::nullopt},
        {"{\"opencode-go\":\"a\\nb\"}", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : cases) {
        writeKey(c.file);
        EXPECT_EQ(OpenCodeProvider::apiKey(keyPath()), c.key) << c.file.constData();
    }
}

TEST_F(OpenCodeTest, UsageWindows)
{
    const auto windows = OpenCodeProvider::parseUsage(QString::fromUtf8(kUsage));
    ASSERT_EQ(ids(windows), (QStringList{"rolling", "weekly"}));
    EXPECT_EQ(windows[0].label, "5h limit");
    EXPECT_DOUBLE_EQ(*windows[0].usedFraction, 0.3);
    EXPECT_EQ(windows[0].resetsAt->toMSecsSinceEpoch() % 1000, 123);
    EXPECT_EQ(windows[1].label, "Weekly limit");
    EXPECT_EQ(windows[1].usedFraction, 1.0);
    EXPECT_EQ(*windows[1].resetsAt, QDateTime(QDate(2026, 1, 7), QTime(0, 0), Qt::UTC));
    const auto monthly = OpenCodeProvider::parseUsage(R"({"usage":{"monthly":{"percent":5,"resetsAt":"next week"}}})");
    EXPECT_EQ(monthly.first().label, "Monthly limit");
    EXPECT_FALSE(monthly.first().resetsAt);

    for (const char* bad : {"nope", "{}", R"({"usage":[]})", R"({"usage":{"rolling":{"percent":"5"}}})"}) {
        try {
            OpenCodeProvider::parseUsage(QString::fromUtf8(bad));
            ADD_FAILURE() << bad;
        } catch (const UsageProviderError& error) {
            EXPECT_EQ(error, UsageProviderError::notUsage()) << bad;
        }
    }
}

TEST_F(OpenCodeTest, ReadsTheGoUsageWithTheKey)
{
    writeKey(R"({"opencode-go":{"type":"api","key":"oc-secret"}})");
    server.enqueue("/zen/go/v1/usage", Reply::json(200, R"({"usage":{"weekly":{"percent":10}}})"));
    auto provider = makeProvider();
    const ProviderSnapshot snapshot = snapshotOf(fetch(*provider));
    EXPECT_EQ(snapshot.id, "opencode");
    EXPECT_EQ(snapshot.displayName, "OpenCode");
    EXPECT_EQ(snapshot.glyph, ProviderGlyph::OpenCode);
    EXPECT_EQ(snapshot.headlineID, "rolling");
    EXPECT_EQ(ids(snapshot.windows), QStringList{"weekly"});

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.path, "/zen/go/v1/usage");
    EXPECT_EQ(request.header("authorization"), "Bearer oc-secret");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_FALSE(log.contains("oc-secret"));

    const auto account = settledAccount(*provider);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->plan, "Go");
    EXPECT_EQ(account->source, "OpenCode");
}

TEST_F(OpenCodeTest, StatusMapping)
{
    auto provider = makeProvider();
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    EXPECT_FALSE(settledAccount(*provider));
    EXPECT_TRUE(server.requests().isEmpty());

    writeKey(R"({"opencode-go":"k"})");
    server.enqueue(Reply::json(403, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::nothingMetered("No OpenCode Go subscription on this key"));
    server.enqueue(Reply::json(401, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    server.enqueue(Reply::json(500, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::badResponse(500));
    server.enqueue(Reply::json(200, QByteArray("\xff\xfe{}", 4)));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::notUsage());
}

TEST_F(OpenCodeTest, RateLimitsBackOffAndTheBackOffOutlivesARelaunch)
{
    writeKey(R"({"opencode-go":"k"})");
    {
        auto provider = makeProvider();
        for (const double delay : {60.0, 120.0, 240.0, 480.0, 900.0, 900.0}) {
            server.enqueue(Reply::json(429, "{}"));
            EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(delay));
            clock.advance(qint64(delay * 1000));
        }
        server.enqueue(Reply::json(429, "{}", {{"Retry-After", httpDateIn(300)}}));
        EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(900));
        server.enqueue(Reply::json(429, "{}", {{"Retry-After", "12 parsecs"}}));
        clock.advance(900'000);
        EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(900));
    }
    clock.advance(100'000);
    QFile::remove(keyPath()); // the gate answers before the key file is read
    auto relaunched = makeProvider();
    EXPECT_EQ(errorOf(fetch(*relaunched)), UsageProviderError::rateLimited(800));
    EXPECT_EQ(server.requests().size(), 8);
}

TEST_F(OpenCodeTest, SignInRunsOpenCodesLoginInATerminal)
{
    const QString oddHome = home.path() + "/it's home";
    EXPECT_EQ(OpenCodeProvider::signInRoute(oddHome).kind, SignInRoute::Kind::Guidance);
    const QString program = installProgram("it's home/.bun/bin/opencode");
    const SignInRoute route = OpenCodeProvider::signInRoute(oddHome);
    ASSERT_EQ(route.kind, SignInRoute::Kind::Terminal);
    EXPECT_EQ(route.name, "OpenCode");
    ASSERT_TRUE(route.command.endsWith("' auth login"));

    // The quoted path reads back unchanged through a POSIX shell.
    QProcess shell;
    shell.start("/bin/sh", {"-c", "printf %s " + route.command.chopped(QStringLiteral(" auth login").size())});
    ASSERT_TRUE(shell.waitForFinished(5000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), program);
}
