#include "core/CredentialCache.h"
#include "core/ErrorCode.h"
#include "platform/Clock.h"
#include "platform/testing/ManualClock.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>
#include <future>

namespace {

struct Token {
    QString value;
    QDateTime expiresAt;
};

// A store whose reads and stamps are counted and scripted.
class CacheTest : public ::testing::Test {
protected:
    CacheTest() : m_cache([](const Token& t, const QDateTime& now) { return t.expiresAt <= now; }) {}

    Token lookup()
    {
        return m_cache.value(m_clock.now(), [this] { ++m_stamps; return m_stamp; },
                             [this] {
                                 ++m_reads;
                                 if (m_failing)
                                     throw PosixError(EACCES);
                                 return Token{QStringLiteral("t") + QString::number(m_reads), m_clock.now().addSecs(m_lifetime)};
                             });
    }

    bool lookupFails()
    {
        try {
            lookup();
            return false;
        } catch (const PosixError&) {
            return true;
        }
    }

    platform::ManualClock m_clock;
    CredentialCache<Token> m_cache;
    std::optional<QDateTime> m_stamp;
    int m_reads = 0;
    int m_stamps = 0;
    bool m_failing = false;
    qint64 m_lifetime = 3600;
};

} // namespace

TEST_F(CacheTest, AnUnexpiredValueOfAnUnchangedItemIsServedWithoutReadingIt)
{
    m_stamp = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    EXPECT_EQ(lookup().value, QStringLiteral("t1"));
    EXPECT_EQ(lookup().value, QStringLiteral("t1"));
    EXPECT_EQ(m_reads, 1);
    EXPECT_EQ(m_stamps, 2); // the item's stamp is looked at every time
}

TEST_F(CacheTest, AChangedItemIsReadAgainWhileTheValueInMemoryIsUnexpired)
{
    // A new login written over the old one, three times: each is used by the next lookup.
    m_stamp = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    EXPECT_EQ(lookup().value, QStringLiteral("t1"));
    for (int round = 2; round <= 4; ++round) {
        m_stamp = m_stamp->addSecs(1);
        EXPECT_EQ(lookup().value, QStringLiteral("t") + QString::number(round)) << round;
        EXPECT_EQ(lookup().value, QStringLiteral("t") + QString::number(round)) << round;
        EXPECT_EQ(m_reads, round) << round;
    }
    // An item that gains a date where it had none counts as changed too.
    m_cache.invalidate();
    m_stamp.reset();
    EXPECT_EQ(lookup().value, QStringLiteral("t5"));
    m_stamp = QDateTime::fromSecsSinceEpoch(5000, Qt::UTC);
    EXPECT_EQ(lookup().value, QStringLiteral("t6"));
    // A stamp that can no longer be had is no change: the value in memory stays in use.
    m_stamp.reset();
    EXPECT_EQ(lookup().value, QStringLiteral("t6"));
    EXPECT_EQ(m_reads, 6);
}

TEST_F(CacheTest, AChangedItemThatFailsToReadDropsTheOldValue)
{
    m_stamp = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    lookup();
    m_stamp = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    m_failing = true;
    EXPECT_TRUE(lookupFails());
    EXPECT_TRUE(lookupFails()); // the failure is repeated, never the old item's value
    EXPECT_EQ(m_reads, 2);
}

TEST_F(CacheTest, AnExpiredValueIsReadAgainOnlyWhenTheStampChanges)
{
    m_lifetime = 10;
    m_stamp = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    lookup();
    m_clock.advance(3600'000);
    EXPECT_EQ(lookup().value, QStringLiteral("t1"));   // expired, but the item did not change
    EXPECT_EQ(m_reads, 1);
    m_stamp = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    EXPECT_EQ(lookup().value, QStringLiteral("t2"));
}

TEST_F(CacheTest, WithoutStampsAFailureIsRepeatedForTheWholePause)
{
    m_failing = true;
    EXPECT_TRUE(lookupFails());
    m_clock.advance(299'000);
    EXPECT_TRUE(lookupFails());
    EXPECT_EQ(m_reads, 1);
    m_clock.advance(1'000);
    m_failing = false;
    EXPECT_EQ(lookup().value, QStringLiteral("t2"));
}

TEST_F(CacheTest, WithoutStampsAnExpiredValueIsKeptDuringThePause)
{
    m_lifetime = 10;
    lookup();
    m_clock.advance(60'000);
    EXPECT_EQ(lookup().value, QStringLiteral("t1"));
    EXPECT_EQ(m_reads, 1);
    m_clock.advance(240'000);
    EXPECT_EQ(lookup().value, QStringLiteral("t2"));
}

TEST_F(CacheTest, AFailureWithAnUnchangedStampIsRetriedAfterThePause)
{
    // A keyring still locked at login fails once; the item itself never changes.
    m_stamp = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    m_failing = true;
    EXPECT_TRUE(lookupFails());
    m_clock.advance(120'000);
    EXPECT_TRUE(lookupFails());
    EXPECT_EQ(m_reads, 1);
    m_failing = false;
    m_clock.advance(180'000);
    EXPECT_EQ(lookup().value, QStringLiteral("t2"));
    EXPECT_EQ(m_reads, 2);
}

TEST_F(CacheTest, AFailedReadKeepsTheEarlierValue)
{
    m_lifetime = 10;
    lookup();
    m_clock.advance(400'000);
    m_failing = true;
    EXPECT_TRUE(lookupFails());         // expired value, pause over: the read fails
    EXPECT_EQ(lookup().value, QStringLiteral("t1"));   // then the stored value is served
}

TEST_F(CacheTest, InvalidateAlwaysReadsAgain)
{
    m_stamp = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    lookup();
    m_cache.invalidate();
    EXPECT_EQ(lookup().value, QStringLiteral("t2"));
}

TEST_F(CacheTest, CallersAskingTogetherShareOneReadOfTheStore)
{
    // The first read waits (a keyring's unlock prompt) while three more callers ask; every
    // round the store is read once and all four get what that read gave.
    for (int round = 1; round <= 3; ++round) {
        m_cache.invalidate();
        m_failing = round == 2;
        QSemaphore inRead;
        QSemaphore answer;
        std::atomic<int> reads = 0;
        const auto ask = [&] {
            try {
                return m_cache
                    .value(m_clock.now(), [] { return CredentialCache<Token>::Stamp(); },
                           [&] {
                               reads.fetch_add(1);
                               inRead.release();
                               answer.acquire();
                               if (m_failing)
                                   throw PosixError(EACCES);
                               return Token{QStringLiteral("r") + QString::number(round), m_clock.now().addSecs(60)};
                           })
                    .value;
            } catch (const PosixError&) {
                return QStringLiteral("failed");
            }
        };
        std::future<QString> first = std::async(std::launch::async, ask);
        ASSERT_TRUE(inRead.tryAcquire(1, 10'000));
        std::vector<std::future<QString>> others;
        for (int i = 0; i < 3; ++i)
            others.push_back(std::async(std::launch::async, ask));
        // A second read of the store would start here; give it every chance to.
        EXPECT_FALSE(inRead.tryAcquire(1, 500)) << round;
        answer.release(4); // enough for every read, should more have started
        const QString expected = round == 2 ? QStringLiteral("failed") : QStringLiteral("r") + QString::number(round);
        EXPECT_EQ(first.get(), expected) << round;
        for (std::future<QString>& other : others)
            EXPECT_EQ(other.get(), expected) << round;
        EXPECT_EQ(reads.load(), 1) << round;
    }
}

// A keyring dates its items to the whole second: a read within that second cannot know that
// no second write follows in it, so the item is read again until a read began after the
// second ended. A finer stamp is trusted at once.
TEST(CredentialCacheStampTest, AWholeSecondStampIsTrustedOnceAReadBeganAfterItsSecond)
{
    const QDateTime second = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    QDateTime wall = second.addMSecs(200);
    CredentialCache<QString> cache([](const QString&, const QDateTime&) { return false; }, 300, 300,
                                   [&wall] { return wall; });
    std::optional<QDateTime> stamp = second;
    QString stored = QStringLiteral("first");
    int reads = 0;
    const auto value = [&] {
        return cache.value(wall, [&] { return stamp; }, [&] {
            ++reads;
            return stored;
        });
    };
    EXPECT_EQ(value(), QStringLiteral("first"));
    stored = QStringLiteral("second");  // written again within the same second: same stamp
    wall = second.addMSecs(900);
    EXPECT_EQ(value(), QStringLiteral("second"));
    EXPECT_EQ(reads, 2);
    stored = QStringLiteral("third");
    wall = second.addMSecs(1000);  // this read began after the stamp's second
    EXPECT_EQ(value(), QStringLiteral("third"));
    EXPECT_EQ(reads, 3);
    wall = second.addSecs(30);
    EXPECT_EQ(value(), QStringLiteral("third"));
    EXPECT_EQ(reads, 3);

    // A stamp with a fraction of a second tells every later write apart.
    stamp = second.addMSecs(60'250);
    wall = second.addMSecs(60'300);
    stored = QStringLiteral("fourth");
    EXPECT_EQ(value(), QStringLiteral("fourth"));
    wall = second.addMSecs(60'400);
    EXPECT_EQ(value(), QStringLiteral("fourth"));
    EXPECT_EQ(reads, 4);
}
