// The usage page refreshed again and again over a ledger the real worker writes, with the
// app's own memory settings: what the first refresh left is where the hundredth leaves it,
// in live objects, in allocated bytes and in the memory the process holds.

#include "app/AppMemory.h"
#include "HistoryFixture.h"
#include "ledgerviews/UsageHistoryChart.h"
#include "platform/testing/ManualClock.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroTask>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <malloc.h>

namespace {

struct Memory {
    qint64 allocated = 0;  // bytes handed out by malloc and not freed
    qint64 resident = 0;   // the process's resident set
    QStringList objects;   // the classes of the live QObjects under the page, sorted
};

// What one measure holds that the other does not, for a failure's message.
std::string kindsOnlyIn(const QStringList& some, QStringList others)
{
    QStringList left;
    for (const QString& kind : some)
        if (!others.removeOne(kind))
            left << kind;
    return left.join(u", ").toStdString();
}

bool isStyleAnimation(const QObject* object)
{
    return object->inherits("QStyleAnimation");
}

Memory measure(QWidget& page)
{
    // What the refresh left to delete later and to paint goes first.
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // The style animates a busy progress bar with an object of its own, which stops at its
    // next frame once the bar is hidden at the end of a refresh.
    const bool animationsEnded = QTest::qWaitFor([&] {
        const QList<QObject*> children = page.findChildren<QObject*>();
        return std::none_of(children.begin(), children.end(), isStyleAnimation);
    }, 5000);
    if (!animationsEnded)
        ADD_FAILURE() << "a busy bar still animates after its refresh ended";
    Memory m;
    m.allocated = qint64(mallinfo2().uordblks);
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                m.resident = line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    for (const QObject* child : page.findChildren<QObject*>())
        m.objects << QString::fromLatin1(child->metaObject()->className());
    m.objects.sort();
    return m;
}

} // namespace

TEST(AppMemoryTest, AHundredRefreshesOfTheUsagePageLeaveMemoryWhereTheFirstLeftIt)
{
    appmemory::limitArenas();
    TempHome home;
    platform::ManualClock clock(QDateTime::currentDateTimeUtc());
    historytest::writeYearOfTranscripts(home.path(), clock.now().date(), QStringLiteral(TV_LEDGER_FIXTURES));
    LedgerStore store(LedgerStore::defaultPath(), clock,
                      historytest::storeOptions(QStringLiteral(TV_TALLYVANE_EXE), clock));
    appmemory::releaseAfterRefreshes(store);
    QCoro::waitFor(store.reload());
    historytest::UsagePageHost page(store, clock);
    page.resize(1040, 660);
    page.show();
    QApplication::processEvents();

    const auto refresh = [&] {
        page.activity()->widgets().refreshButton->click();
        return QTest::qWaitFor([&] { return !store.isScanning(); }, 120'000) && store.errorMessage().isEmpty();
    };
    ASSERT_TRUE(refresh()) << store.errorMessage().toStdString();
    ASSERT_GT(store.summary().lifetime.replies, 1000);
    const Memory first = measure(page);
    const int series = int(page.activity()->widgets().chart->series().size());
    // The process's memory is compared from the tenth on: the threads a refresh and its redraw
    // use, and the memory each needs, are all there by then.
    Memory settled;
    for (int i = 2; i <= 100; ++i) {
        ASSERT_TRUE(refresh()) << i;
        if (i == 10)
            settled = measure(page);
        if (i % 25 != 0)
            continue;
        const Memory now = measure(page);
        EXPECT_EQ(now.objects.size(), first.objects.size())
            << i << ": more " << kindsOnlyIn(now.objects, first.objects) << "; fewer "
            << kindsOnlyIn(first.objects, now.objects);
        EXPECT_EQ(int(page.activity()->widgets().chart->series().size()), series) << i;
#ifndef __SANITIZE_ADDRESS__
        // Under AddressSanitizer the allocator is its own (freed memory is held back on purpose):
        // its figures say nothing of the app's, so only the objects are compared there.
        EXPECT_LT(now.allocated - first.allocated, 1024 * 1024) << i;
        // Freed memory kept by one arena per thread grew by megabytes every few refreshes.
        EXPECT_LT(now.resident - settled.resident, 3 * 1024 * 1024) << i;
#else
        (void)settled;
#endif
    }
}
