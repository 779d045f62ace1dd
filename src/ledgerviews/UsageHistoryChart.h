#pragma once

// The stacked bar chart of the last thirty days' output tokens, one colour per
// agent, on Qt Charts: bars stacked in provider id order, a mark every seven
// days along the bottom, compact counts on the value axis.

#include "ledger/LedgerSummary.h"
#include "ledgerviews/DayDetailView.h"

#include <QColor>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

class UsageHistoryChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 140;

    explicit UsageHistoryChart(QWidget* parent = nullptr);

    // Rebuilds the chart; a provider missing from names is shown as its id.
    void setData(const LedgerSummary& summary, const ProviderNames& names);

    // The colours given to the agents, in order of first appearance.
    static const QList<QColor>& colourRange();
    // The value axis's marks for a tallest bar: 0 and a few round steps above it.
    static QList<double> valueMarks(double tallest);
    // A value mark's label: compactCount of an integer value, nothing otherwise.
    static QString valueLabel(double value);

    // What the chart holds, for tests.
    struct Series {
        QString agent;
        QColor colour;
        QList<double> values;  // one per day, oldest first
    };
    QList<Series> series() const { return m_series; }
    QStringList dayLabels() const { return m_dayLabels; }
    QStringList valueLabels() const { return m_valueLabels; }
    QChart* chart() const { return m_chart; }

private:
    QChartView* m_view;
    QChart* m_chart;
    QList<Series> m_series;
    QStringList m_dayLabels;
    QStringList m_valueLabels;
};
