#pragma once

#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/testing/ManualClock.h"
#include "support/AgentFixtures.h"
#include "support/AwaitTask.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "usage/UsageArchive.h"
#include "usage/UsageProvider.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QCoreApplication>
#include <QLocale>

#include <variant>

// A temporary home for an agent tool's files, a loopback server for its endpoint, the user
// defaults with their archive and a hand-set clock: what every file-based provider test needs.
class AgentProviderTest : public ::testing::Test {
protected:
    using Outcome = std::variant<ProviderSnapshot, UsageProviderError>;
    using Reply = LoopbackHttpServer::Reply;

    AgentProviderTest() : defaults(defaultsDir.filePath("defaults.ini"), QSettings::IniFormat), archive(defaults) {}
    // A read a test left running (each account() starts one) ends before the home, the clock
    // and the server it may use are gone, and never runs into the next test.
    ~AgentProviderTest() override { QThreadPool::globalInstance()->waitForDone(); }

    static Outcome fetch(UsageProvider& provider)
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
    static QStringList ids(const QList<LimitWindow>& windows)
    {
        QStringList out;
        for (const LimitWindow& window : windows)
            out.append(window.id);
        return out;
    }
    // Runs the event loop until a background account read has come back.
    // A read still running from an earlier call (each account() starts one) is delivered
    // first, so the answer comes from a read that began after everything the test wrote.
    static std::optional<ProviderAccount> settledAccount(UsageProvider& provider)
    {
        deliverBackgroundReads();
        (void)provider.account(); // starts the read
        deliverBackgroundReads();
        return provider.account();
    }
    static void deliverBackgroundReads()
    {
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    std::optional<QDateTime> storedBackoff(const QString& id) const
    {
        const QVariant value = defaults.value(archive.backoffKeyFor(id));
        if (!value.isValid())
            return std::nullopt;
        return value.toDateTime();
    }
    // A Retry-After HTTP date that many seconds after the clock's now.
    QByteArray httpDateIn(qint64 seconds) const
    {
        return QLocale::c()
                   .toString(clock.now().toUTC().addSecs(seconds), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
                   .toLatin1()
            + " GMT";
    }

    TempHome home;
    platform::TestLogSink log;
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    platform::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    QTemporaryDir defaultsDir;
    QSettings defaults;
    UsageArchive archive;
};
