#pragma once

// Shared pieces of the history view tests: an English locale and a pinned font,
// a fixed clock, summaries built from ledger days, and stores that publish them.

#include "HistoryFixture.h"

#include "ledger/LedgerStore.h"
#include "ledger/LedgerStoreRead.h"
#include "ledger/app/LedgerAppFixtures.h"
#include "ledgerviews/HistoryStyle.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QFontDatabase>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace historytest {

// English texts and DejaVu Sans, so dates, numbers and text widths are the same everywhere.
class ViewEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        HistoryStyle::setFamily(QStringLiteral("DejaVu Sans"));
    }
};

// Wednesday 11 March 2026, 12:00 UTC.
inline QDateTime testNow()
{
    return QDateTime(QDate(2026, 3, 11), QTime(12, 0), Qt::UTC);
}

// A summary of these days (provider id -> day -> record) as of the clock.
inline LedgerSummary summaryOf(const LedgerDays& days, const QDateTime& now = testNow())
{
    return LedgerSummary::build(days, now, calendar());
}

// A store whose reads publish `summary` with the file date `modified`; scans run `runner`.
inline std::unique_ptr<LedgerStore> storeWith(const LedgerSummary& summary, const platform::Clock& clock,
                                              const QString& path, const QDateTime& modified = {})
{
    LedgerStore::Options options;
    options.calendar = [] { return calendar(); };
    options.read = [summary, modified](const QString&, const QDateTime&, const LedgerCalendar&) {
        LedgerRead read;
        read.summary = summary;
        read.modified = modified;
        return read;
    };
    auto store = std::make_unique<LedgerStore>(path, clock, options);
    QCoro::waitFor(store->reload());
    return store;
}

} // namespace historytest
