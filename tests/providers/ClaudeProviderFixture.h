#pragma once

#include "ClaudeFixture.h"

#include "providers/claude/ClaudeCodeCredentialFile.h"
#include "providers/claude/ClaudeKeychain.h"
#include "providers/claude/ClaudeOAuthProvider.h"
#include "support/AwaitTask.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

#include "platform/testing/InMemoryKeychain.h"
#include "platform/Logging.h"
#include "platform/testing/ManualClock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <variant>

// A home with Claude Code's login files, our mirror in memory, and the Claude endpoints
// pointed at a loopback server.
class ClaudeProviderTest : public ::testing::Test {
protected:
    using Outcome = std::variant<ProviderSnapshot, UsageProviderError>;

    ClaudeProviderTest()
        : secrets(std::make_shared<platform::InMemoryKeychain>())
        , defaults(defaultsDir.filePath("defaults.ini"), QSettings::IniFormat)
        , archive(defaults)
    {
    }
    // Background reads a test left running borrow the clock, the home and the server: they
    // end before those are gone.
    ~ClaudeProviderTest() override { QThreadPool::globalInstance()->waitForDone(); }

    std::unique_ptr<ClaudeOAuthProvider> makeProvider(const ClaudeProfile& profile,
                                                      const QList<ClaudeProfile>& all = {})
    {
        const auto routed = ClaudeCodeCredentialFile::forProfiles(secrets, all.isEmpty() ? QList{profile} : all);
        auto keychain = std::make_shared<ClaudeKeychain>(profile.keychainService(), routed, clock);
        return std::make_unique<ClaudeOAuthProvider>(profile, keychain, network, archive, clock, options());
    }
    ClaudeOAuthProvider::Options options()
    {
        ClaudeOAuthProvider::Options options;
        options.isClaudeCodeRunning = [this] { return isClaudeCodeRunning ? isClaudeCodeRunning() : false; };
        options.loginLogPath = loginLogPath();
        options.home = home.path();
        options.apiBase = server.baseUrl();
        options.oauthBase = server.baseUrl();
        options.locateCli = [this] { return installedCli; };
        return options;
    }
    std::unique_ptr<ClaudeOAuthProvider> makeDefault()
    {
        return makeProvider(ClaudeProfile::defaultProfile(home.path()));
    }

    Outcome fetch(ClaudeOAuthProvider& provider)
    {
        try {
            return tvtest::await(provider.fetch());
        } catch (const UsageProviderError& error) {
            return error;
        }
    }
    static UsageProviderError errorOf(const Outcome& outcome)
    {
        if (const auto* error = std::get_if<UsageProviderError>(&outcome))
            return *error;
        ADD_FAILURE() << "a reading came back";
        return UsageProviderError::badResponse(-1);
    }
    static ProviderSnapshot snapshotOf(const Outcome& outcome)
    {
        if (const auto* snapshot = std::get_if<ProviderSnapshot>(&outcome))
            return *snapshot;
        ADD_FAILURE() << "failed: " << std::get<UsageProviderError>(outcome).code().toStdString();
        return {};
    }

    QString writeLogin(const QByteArray& json, const QString& folder = ".claude")
    {
        return home.write(folder + "/.credentials.json", json);
    }
    QByteArray readFile(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString loginLogPath() const { return home.path() + "/data/Logs/claude-login.log"; }
    QByteArray loginLog() const { return readFile(loginLogPath()); }
    std::optional<ClaudeCredentials> mirror(const QString& account = "Claude Code-credentials") const
    {
        for (const auto& item : secrets->items()) {
            if (item.service == ClaudeKeychain::mirrorService && item.account == account)
                return ClaudeCredentials::decode(item.secret);
        }
        return std::nullopt;
    }
    void enqueueUsage(int status = 200, const QByteArray& body = kUsageBody,
                      QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        server.enqueue("/api/oauth/usage", LoopbackHttpServer::Reply::json(status, body, std::move(headers)));
    }
    QList<LoopbackHttpServer::Request> usageRequests() const
    {
        QList<LoopbackHttpServer::Request> out;
        for (const auto& request : server.requests()) {
            if (request.path == "/api/oauth/usage")
                out.append(request);
        }
        return out;
    }
    // No token of any login of the test reached a log line.
    void expectNoSecretLogged(const QStringList& secretsToCheck) const
    {
        for (const QString& secret : secretsToCheck) {
            EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
            EXPECT_FALSE(loginLog().contains(secret.toUtf8())) << secret.toStdString();
        }
    }

    static inline const QByteArray kUsageBody =
        R"({"five_hour":{"utilization":42.5,"resets_at":"2026-12-15T09:05:03Z"},)"
        R"("seven_day":{"utilization":10,"resets_at":"2026-12-20T00:00:00Z"},"seven_day_opus":null})";

    TempHome home;
    platform::TestLogSink log;
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    platform::ManualClock clock{QDateTime::currentDateTimeUtc()};
    std::shared_ptr<platform::InMemoryKeychain> secrets;
    QTemporaryDir defaultsDir;
    QSettings defaults;
    UsageArchive archive;
    std::function<bool()> isClaudeCodeRunning;
    // The claude program the provider finds (none unless a test puts one there).
    std::optional<QString> installedCli;
};
