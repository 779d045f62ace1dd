#include "platform/testing/InMemoryKeychain.h"
#include "platform/SecretServiceKeychain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gio/gio.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using platform::Keychain;

namespace {

// A private session bus with its own gnome-keyring (secrets only, a login keyring made
// and unlocked with a test password) in a temporary home, started once per test process.
// The user's own bus and keyring are never touched: the process switches to the private
// bus before anything here talks to D-Bus. Both children die with the test process.
class PrivateKeyring {
public:
    static PrivateKeyring& instance()
    {
        static auto* keyring = new PrivateKeyring;   // left running until the process exits
        return *keyring;
    }
    bool ready() const { return m_ready; }
    const QString& why() const { return m_why; }

private:
    PrivateKeyring()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
            m_why = QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed");
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_bus.setProcessEnvironment(environment);
        m_bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        if (!m_bus.waitForReadyRead(5000)) {
            m_why = QStringLiteral("the private session bus did not start");
            return;
        }
        const QByteArray address = m_bus.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));

        m_daemon.setProcessEnvironment(environment);
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_daemon.waitForStarted(5000)) {
            m_why = QStringLiteral("gnome-keyring-daemon did not start");
            return;
        }
        m_daemon.write("tallyvane-test");
        m_daemon.waitForBytesWritten(2000);   // no event loop runs here to flush it
        m_daemon.closeWriteChannel();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 8000) {
            if (nameHasOwner(address, "org.freedesktop.secrets") && platform::SecretServiceKeychain::isReachable()) {
                m_ready = true;
                return;
            }
            QThread::msleep(50);
        }
        m_why = QStringLiteral("the private keyring did not appear on the bus");
    }

    static bool nameHasOwner(const QByteArray& address, const char* name)
    {
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!connection)
            return false;
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_object_unref(connection);
        return owned;
    }

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_daemon;
    bool m_ready = false;
    QString m_why;
};

template <typename T>
class KeychainContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        if constexpr (std::is_same_v<T, platform::SecretServiceKeychain>) {
            if (!PrivateKeyring::instance().ready())
                GTEST_SKIP() << PrivateKeyring::instance().why().toStdString();
        }
        m_service = QStringLiteral("com.orvale.tallyvane.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if constexpr (std::is_same_v<T, platform::SecretServiceKeychain>) {
            if (m_keychain.add(m_service, QStringLiteral("probe"), QStringLiteral("probe"), "x", false)
                == Keychain::Status::AccessDenied)
                GTEST_SKIP() << "the default keyring is locked";
            m_keychain.remove(m_service, QStringLiteral("probe"));
        }
    }

    void TearDown() override
    {
        if (!m_service.isEmpty()) {
            m_keychain.remove(m_service, QStringLiteral("alice"));
            m_keychain.remove(m_service, QStringLiteral("bob"));
        }
    }

    T m_keychain;
    QString m_service;
};

using Implementations = ::testing::Types<platform::InMemoryKeychain, platform::SecretServiceKeychain>;
TYPED_TEST_SUITE(KeychainContract, Implementations);

} // namespace

TYPED_TEST(KeychainContract, AnUnknownServiceHasNoItems)
{
    const auto found = this->m_keychain.find(this->m_service, std::nullopt);
    EXPECT_EQ(found.status, Keychain::Status::Ok);
    EXPECT_TRUE(found.value.empty());
    EXPECT_EQ(this->m_keychain.readNewest(this->m_service, std::nullopt, false).status, Keychain::Status::NotFound);
}

TYPED_TEST(KeychainContract, AddedItemIsFoundAndReadWithItsBytes)
{
    const QByteArray secret("{\"token\":\"abc\"}\x00\xff", 17);
    ASSERT_EQ(this->m_keychain.add(this->m_service, QStringLiteral("alice"), QStringLiteral("Test"), secret, false),
              Keychain::Status::Ok);
    const auto found = this->m_keychain.find(this->m_service, std::nullopt);
    ASSERT_EQ(found.status, Keychain::Status::Ok);
    ASSERT_EQ(found.value.size(), 1u);
    EXPECT_EQ(found.value[0].account, QStringLiteral("alice"));
    EXPECT_EQ(found.value[0].service, this->m_service);
    EXPECT_TRUE(found.value[0].modifiedAt.isValid());

    const auto read = this->m_keychain.readItem(found.value[0].ref, false);
    ASSERT_EQ(read.status, Keychain::Status::Ok);
    EXPECT_EQ(read.value.secret, secret);
    EXPECT_EQ(read.value.account, QStringLiteral("alice"));
    EXPECT_EQ(this->m_keychain.readNewest(this->m_service, QStringLiteral("alice"), false).value.secret, secret);
}

TYPED_TEST(KeychainContract, AddReplacesAndUpdateRewritesTheSameItem)
{
    auto& keychain = this->m_keychain;
    ASSERT_EQ(keychain.add(this->m_service, QStringLiteral("alice"), QStringLiteral("Test"), "one", false), Keychain::Status::Ok);
    ASSERT_EQ(keychain.add(this->m_service, QStringLiteral("alice"), QStringLiteral("Test"), "two", false), Keychain::Status::Ok);
    EXPECT_EQ(keychain.find(this->m_service, std::nullopt).value.size(), 1u);
    EXPECT_EQ(keychain.readNewest(this->m_service, std::nullopt, false).value.secret, QByteArray("two"));

    EXPECT_EQ(keychain.update(this->m_service, QStringLiteral("alice"), "three", false), Keychain::Status::Ok);
    EXPECT_EQ(keychain.readNewest(this->m_service, std::nullopt, false).value.secret, QByteArray("three"));
    EXPECT_EQ(keychain.update(this->m_service, QStringLiteral("bob"), "nope", false), Keychain::Status::NotFound);
    EXPECT_TRUE(keychain.find(this->m_service, QStringLiteral("bob")).value.empty());
}

TYPED_TEST(KeychainContract, AccountsAreKeptApartAndRemoved)
{
    auto& keychain = this->m_keychain;
    ASSERT_EQ(keychain.add(this->m_service, QStringLiteral("alice"), QStringLiteral("Test"), "a", false), Keychain::Status::Ok);
    ASSERT_EQ(keychain.add(this->m_service, QStringLiteral("bob"), QStringLiteral("Test"), "b", false), Keychain::Status::Ok);
    EXPECT_EQ(keychain.find(this->m_service, std::nullopt).value.size(), 2u);
    const auto bob = keychain.find(this->m_service, QStringLiteral("bob"));
    ASSERT_EQ(bob.value.size(), 1u);
    EXPECT_EQ(keychain.readItem(bob.value[0].ref, false).value.secret, QByteArray("b"));

    EXPECT_EQ(keychain.remove(this->m_service, QStringLiteral("alice")), Keychain::Status::Ok);
    EXPECT_EQ(keychain.remove(this->m_service, QStringLiteral("alice")), Keychain::Status::NotFound);
    const auto left = keychain.find(this->m_service, std::nullopt);
    ASSERT_EQ(left.value.size(), 1u);
    EXPECT_EQ(left.value[0].account, QStringLiteral("bob"));
}

TYPED_TEST(KeychainContract, AnItemRewrittenInALaterSecondIsFoundWithALaterDate)
{
    // What a credential cache compares to notice a new login: each rewrite (a replacing add,
    // as another tool's keyring library does, or an update) is found with a later date. The
    // Secret Service dates items to the second, so each round starts in a later second.
    auto& keychain = this->m_keychain;
    ASSERT_EQ(keychain.add(this->m_service, QStringLiteral("alice"), QStringLiteral("Test"), "login-0", false),
              Keychain::Status::Ok);
    QDateTime previous = keychain.find(this->m_service, std::nullopt).value.at(0).modifiedAt;
    ASSERT_TRUE(previous.isValid());
    for (int round = 1; round <= 4; ++round) {
        QElapsedTimer waited;
        waited.start();
        while (QDateTime::currentSecsSinceEpoch() <= previous.toSecsSinceEpoch() && waited.elapsed() < 10'000)
            QThread::yieldCurrentThread();
        const QByteArray login = "login-" + QByteArray::number(round);
        const Keychain::Status written =
            round % 2 ? keychain.add(this->m_service, QStringLiteral("alice"), QStringLiteral("Test"), login, false)
                      : keychain.update(this->m_service, QStringLiteral("alice"), login, false);
        ASSERT_EQ(written, Keychain::Status::Ok) << round;
        const auto found = keychain.find(this->m_service, std::nullopt);
        ASSERT_EQ(found.value.size(), 1u) << round;
        EXPECT_GT(found.value[0].modifiedAt, previous) << round;
        EXPECT_EQ(keychain.readItem(found.value[0].ref, false).value.secret, login) << round;
        previous = found.value[0].modifiedAt;
    }
}

TEST(InMemoryKeychain, LockedItemsRefuseWithoutAPromptAndFailuresCanBeInjected)
{
    platform::InMemoryKeychain keychain;
    const QByteArray ref = keychain.insert({QStringLiteral("gemini"), QStringLiteral("antigravity"), QString(), "s",
                                            QDateTime::currentDateTimeUtc(), true});
    EXPECT_EQ(keychain.readItem(ref, false).status, Keychain::Status::AccessDenied);
    EXPECT_EQ(keychain.readItem(ref, true).status, Keychain::Status::Ok);
    EXPECT_EQ(keychain.update(QStringLiteral("gemini"), QStringLiteral("antigravity"), "t", false),
              Keychain::Status::AccessDenied);

    keychain.failNext(QStringLiteral("find"), Keychain::Status::Unavailable);
    EXPECT_EQ(keychain.find(QStringLiteral("gemini"), std::nullopt).status, Keychain::Status::Unavailable);
    keychain.failNext(QStringLiteral("find"), Keychain::Status::Ok);
    EXPECT_EQ(keychain.find(QStringLiteral("gemini"), std::nullopt).value.size(), 1u);
    EXPECT_EQ(keychain.calls().first(), QStringLiteral("readItem"));
    EXPECT_TRUE(keychain.calls().contains(QStringLiteral("find gemini")));
}
