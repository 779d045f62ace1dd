#pragma once

// The rows of the usage page's activity column above the chart: lifetime and
// weekly dollars, the year's calendar with its legend, and four statistics.

#include "ledger/LedgerSummary.h"
#include "ledgerviews/TokenCalendar.h"

#include <QWidget>

class QLabel;

namespace platform {
class Clock;
}

class HistoryPricingRow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPricingRow(QWidget* parent = nullptr);
    void setSummary(const LedgerSummary& summary);
    QString lifetimeText() const;
    QString caption() const;
    QString weekText() const;

private:
    QLabel* m_lifetime;
    QLabel* m_caption;
    QLabel* m_week;
};

class HistoryCalendarBlock : public QWidget {
    Q_OBJECT
public:
    HistoryCalendarBlock(const platform::Clock& clock, const LedgerCalendar& calendar, QWidget* parent = nullptr);
    // The summary as of now: the title counts the last 365 days.
    void setSummary(const LedgerSummary& summary);
    QString title() const;
    TokenCalendar* calendar() const { return m_calendar; }
    TokenCalendarLegend* legend() const { return m_legend; }

private:
    const platform::Clock& m_clock;
    const LedgerCalendar m_ledgerCalendar;
    QLabel* m_title;
    TokenCalendar* m_calendar;
    TokenCalendarLegend* m_legend;
};

class HistoryStatisticsRow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryStatisticsRow(QWidget* parent = nullptr);
    void setSummary(const LedgerSummary& summary);
    // Each column's value and label.
    QList<std::pair<QString, QString>> columns() const;

private:
    QList<std::pair<QLabel*, QLabel*>> m_columns;
};
