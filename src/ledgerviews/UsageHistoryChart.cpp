#include "ledgerviews/UsageHistoryChart.h"

#include "core/CompactCount.h"
#include "ui/Palette.h"
#include "ledgerviews/HistoryStyle.h"
#include "usage/UsageTexts.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLocale>
#include <QStackedBarSeries>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Category axis labels must differ: blank marks get growing runs of spaces.
QString blank(int& count)
{
    return QString(++count, QLatin1Char(' '));
}

void styleAxis(QCategoryAxis* axis)
{
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setLineVisible(false);
    axis->setGridLineColor(Palette::grey48());
    axis->setLabelsColor(HistoryStyle::secondary());
    axis->setLabelsFont(HistoryStyle::caption());
    axis->setTruncateLabels(false);
}

} // namespace

UsageHistoryChart::UsageHistoryChart(QWidget* parent)
    : QWidget(parent)
    , m_chart(new QChart)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Tokens out per day, last thirty days"));
    m_chart->setBackgroundVisible(false);
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 8, 0, 0));  // room for the top value label
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setBackgroundRoundness(0);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->legend()->setMarkerShape(QLegend::MarkerShapeCircle);
    m_chart->legend()->setLabelColor(HistoryStyle::secondary());
    m_chart->legend()->setFont(HistoryStyle::caption());
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setBackgroundBrush(Qt::transparent);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    m_view->setAccessibleName(accessibleName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

const QList<QColor>& UsageHistoryChart::colourRange()
{
    static const QList<QColor> range{Palette::green(), QColor(230, 230, 230), QColor(110, 110, 110),
                                     QColor(0, 168, 90), QColor(160, 160, 160)};
    return range;
}

QList<double> UsageHistoryChart::valueMarks(double tallest)
{
    if (!(tallest > 0) || !std::isfinite(tallest))
        return {0, 1};
    const double rough = tallest / 3;
    const double magnitude = std::pow(10, std::floor(std::log10(rough)));
    double step = magnitude;
    for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = factor * magnitude;
        if (step >= rough)
            break;
    }
    QList<double> marks;
    const int count = int(std::ceil(tallest / step - 1e-9));
    for (int i = 0; i <= std::max(1, count); ++i)
        marks << i * step;
    return marks;
}

QString UsageHistoryChart::valueLabel(double value)
{
    if (value != std::floor(value) || !std::isfinite(value))
        return {};
    return compactCount(qint64(value));
}

void UsageHistoryChart::setData(const LedgerSummary& summary, const ProviderNames& names)
{
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes())
        m_chart->removeAxis(axis), delete axis;
    m_series.clear();
    m_dayLabels.clear();
    m_valueLabels.clear();

    const qsizetype days = summary.lastThirtyDays.size();
    // One series per agent, in order of first appearance, each bar stacked in provider id order.
    for (qsizetype d = 0; d < days; ++d) {
        const auto& outputs = summary.lastThirtyDays.at(d).outputByProvider;  // a map: ids ascending
        for (auto it = outputs.cbegin(); it != outputs.cend(); ++it) {
            const QString agent = names.contains(it.key()) ? names.value(it.key()).name : it.key();
            auto found = std::find_if(m_series.begin(), m_series.end(), [&](const Series& s) { return s.agent == agent; });
            if (found == m_series.end()) {
                const QColor colour = colourRange().at(m_series.size() % colourRange().size());
                m_series.append({agent, colour, QList<double>(days, 0.0)});
                found = m_series.end() - 1;
            }
            found->values[d] += double(it.value());
        }
    }

    auto* bars = new QStackedBarSeries;
    bars->setBarWidth(0.75);
    double tallest = 0;
    for (qsizetype d = 0; d < days; ++d) {
        double total = 0;
        for (const Series& s : m_series)
            total += s.values.at(d);
        tallest = std::max(tallest, total);
    }
    for (const Series& s : m_series) {
        auto* set = new QBarSet(s.agent);
        set->setColor(s.colour);
        set->setBorderColor(s.colour);
        for (double value : s.values)
            set->append(value);
        bars->append(set);
    }
    m_chart->addSeries(bars);

    int blanks = 0;
    auto* xAxis = new QCategoryAxis;
    styleAxis(xAxis);
    xAxis->setRange(-0.5, std::max<double>(days, 1) - 0.5);
    // WORKAROUND: Qt Charts 6.4 leaves out a label that would reach past the plot's left edge,
    // so the first day's mark shows its grid line without its date.
    xAxis->setStartValue(-0.5 - 1e-6);
    const QString dayFormat = monthDayFormat(QLocale());
    for (qsizetype d = 0; d < days; d += 7) {
        const QString text = QLocale().toString(summary.lastThirtyDays.at(d).date, dayFormat);
        m_dayLabels << text;
        xAxis->append(m_dayLabels.count(text) > 1 ? text + blank(blanks) : text, double(d));
    }
    m_chart->addAxis(xAxis, Qt::AlignBottom);
    bars->attachAxis(xAxis);

    const QList<double> marks = valueMarks(tallest);
    auto* yAxis = new QCategoryAxis;
    styleAxis(yAxis);
    yAxis->setRange(0, marks.last());
    yAxis->setStartValue(-marks.last() * 1e-6);
    for (double mark : marks) {
        const QString text = valueLabel(mark);
        m_valueLabels << text;
        yAxis->append(text.isEmpty() ? blank(blanks) : text, mark);
    }
    m_chart->addAxis(yAxis, Qt::AlignRight);
    bars->attachAxis(yAxis);

    m_chart->legend()->setVisible(!m_series.isEmpty());
    for (QLegendMarker* marker : m_chart->legend()->markers())
        marker->setLabelBrush(HistoryStyle::secondary());
}

#include "moc_UsageHistoryChart.cpp"
