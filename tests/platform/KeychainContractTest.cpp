#include "platform/testing/InMemoryKeychain.h"
#include "platform/SecretServiceKeychain.h"
#include "support/PrivateKeyring.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using platform::Keychain;

namespace {

using tvtest::PrivateKeyring;

template <typename T>
class KeychainContractTest : public ::testing::Test {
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
TYPED_TEST_SUITE(KeychainContractTest, Implementations);

} // namespace

TYPED_TEST(KeychainContractTest, AnUnknownServiceHasNoItems)
{
    const auto found = this->m_keychain.find(this->m_service, std::nullopt);
    EXPECT_EQ(found.status, Keychain::Status::Ok);
    EXPECT_TRUE(found.value.empty());
    EXPECT_EQ(this->m_keychain.readNewest(this->m_service, std::nullopt, false).status, Keychain::Status::NotFound);
}

TYPED_TEST(KeychainContractTest, AddedItemIsFoundAndReadWithItsBytes)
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

TYPED_TEST(KeychainContractTest, AddReplacesAndUpdateRewritesTheSameItem)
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

TYPED_TEST(KeychainContractTest, AccountsAreKeptApartAndRemoved)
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

TYPED_TEST(KeychainContractTest, AnItemRewrittenInALaterSecondIsFoundWithALaterDate)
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

TEST(InMemoryKeychainTest, LockedItemsRefuseWithoutAPromptAndFailuresCanBeInjected)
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
