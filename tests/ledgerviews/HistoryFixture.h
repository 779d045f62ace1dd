#pragma once

// A usage history to look at: a year of Claude Code and Codex transcripts
// written below a home folder for the real ledger worker to read, the names
// the settings window would give, and a two-column host laid out like the
// settings window's usage page.

#include "ledger/LedgerStore.h"
#include "ledgerviews/UsageHistorySection.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

class QScrollArea;

namespace historytest {

// Writes transcripts for many days of the 365 before `today` (UTC days), with
// several models, one model without a price and a Claude Code profile, plus the
// scan tests' fixture home (days in March 2025).
void writeYearOfTranscripts(const QString& home, const QDate& today, const QString& scanFixtures);

// Claude Code and Codex as the settings window names them; "claude-work" is left out.
ProviderNames names();

// UTC days, weeks from Monday.
LedgerCalendar calendar();

// Options for a store that runs `worker` as its scan worker.
LedgerStore::Options storeOptions(const QString& worker, const platform::Clock& clock);

// The usage page: the activity part on the left, the breakdown part on the
// right, each in a scrolling form on the black surface.
class UsagePageHost : public QWidget {
public:
    UsagePageHost(LedgerStore& store, const platform::Clock& clock, QWidget* parent = nullptr);
    UsageHistorySection* activity() const { return m_activity; }
    UsageHistorySection* breakdown() const { return m_breakdown; }
    QList<QUrl> openedUrls() const { return m_opened; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UsageHistorySection* m_activity;
    UsageHistorySection* m_breakdown;
    QList<QUrl> m_opened;
};

// The widget drawn into an image at twice its size.
QImage renderImage(QWidget& widget);

// Pairs of visible widgets that overlap while neither holds the other, and
// widgets that reach outside the root or show less than their text needs.
QStringList layoutFaults(QWidget* root);

} // namespace historytest
