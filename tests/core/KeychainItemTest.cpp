#include "core/KeychainItem.h"

#include "platform/testing/InMemoryKeychain.h"

#include <gtest/gtest.h>

using platform::InMemoryKeychain;

TEST(KeychainItemTest, NewestMatchPrefersTheLatestDatedItem)
{
    InMemoryKeychain keychain;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    keychain.insert({QStringLiteral("svc"), QStringLiteral("undated"), {}, "a", QDateTime(), false});
    const QByteArray dated = keychain.insert({QStringLiteral("svc"), QStringLiteral("dated"), {}, "b", t, false});
    keychain.insert({QStringLiteral("svc"), QStringLiteral("older"), {}, "c", t.addSecs(-60), false});
    keychain.insert({QStringLiteral("other"), QStringLiteral("newest"), {}, "d", t.addSecs(60), false});
    const auto match = KeychainItem::newestMatch(keychain, QStringLiteral("svc"));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->persistentRef, dated);
    EXPECT_EQ(match->account, std::optional<QString>(QStringLiteral("dated")));
    EXPECT_EQ(match->modifiedAt, std::optional<QDateTime>(t));
    // The query never reads a secret.
    EXPECT_FALSE(keychain.calls().contains(QStringLiteral("readItem")));
}

TEST(KeychainItemTest, OnEqualDatesTheFirstAnswerWinsAndAccountsFilter)
{
    InMemoryKeychain keychain;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const QByteArray first = keychain.insert({QStringLiteral("gemini"), QStringLiteral("antigravity"), {}, "1", t, false});
    keychain.insert({QStringLiteral("gemini"), QStringLiteral("antigravity"), {}, "2", t, false});
    const QByteArray other = keychain.insert({QStringLiteral("gemini"), QStringLiteral("someone"), {}, "3", t.addSecs(5), false});
    EXPECT_EQ(KeychainItem::newestMatch(keychain, QStringLiteral("gemini"), QStringLiteral("antigravity"))->persistentRef, first);
    EXPECT_EQ(KeychainItem::newestMatch(keychain, QStringLiteral("gemini"))->persistentRef, other);
}

TEST(KeychainItemTest, NoItemsOrAFailingKeychainGiveNone)
{
    InMemoryKeychain keychain;
    EXPECT_FALSE(KeychainItem::newestMatch(keychain, QStringLiteral("svc")).has_value());
    keychain.insert({QStringLiteral("svc"), QStringLiteral("a"), {}, "x", QDateTime(), false});
    keychain.failNext(QStringLiteral("find"), platform::Keychain::Status::AccessDenied);
    EXPECT_FALSE(KeychainItem::newestMatch(keychain, QStringLiteral("svc")).has_value());
    keychain.failNext(QStringLiteral("find"), platform::Keychain::Status::Ok);
    const auto undated = KeychainItem::newestMatch(keychain, QStringLiteral("svc"));
    ASSERT_TRUE(undated.has_value());
    EXPECT_FALSE(undated->modifiedAt.has_value());
}
