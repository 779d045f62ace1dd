#include "ledgerviews/UsageHistoryRows.h"

#include "core/CompactCount.h"
#include "ui/Palette.h"
#include "ledgerscan/APIPricing.h"
#include "ledgerviews/HistoryStyle.h"
#include "ledgerviews/HistoryTexts.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>


using HistoryStyle::label;

HistoryPricingRow::HistoryPricingRow(QWidget* parent)
    : QWidget(parent)
{
    setToolTip(QStringLiteral("What these tokens would cost bought by the token from Anthropic or OpenAI — OpenRouter "
                              "charges the same per-token prices — instead of through your subscriptions."));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    m_lifetime = label(QString(), HistoryStyle::font(30, QFont::DemiBold), Palette::green());
    m_caption = label(QString(), HistoryStyle::caption(), HistoryStyle::secondary());
    left->addWidget(m_lifetime);
    left->addWidget(m_caption);
    row->addLayout(left);
    row->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    m_week = label(QString(), HistoryStyle::font(18, QFont::DemiBold), HistoryStyle::primary());
    right->addWidget(m_week, 0, Qt::AlignRight);
    right->addWidget(label(QStringLiteral("this week"), HistoryStyle::caption(), HistoryStyle::secondary()), 0,
                     Qt::AlignRight);
    row->addLayout(right);
    row->setAlignment(left, Qt::AlignBottom);
    row->setAlignment(right, Qt::AlignBottom);
}

void HistoryPricingRow::setSummary(const LedgerSummary& summary)
{
    m_lifetime->setText(APIPricing::formatDollars(summary.lifetimeDollars));
    m_caption->setText(HistoryTexts::lifetimeCaption(summary.dollarsEstimated));
    m_week->setText(APIPricing::formatDollars(summary.thisWeekDollars));
}

QString HistoryPricingRow::lifetimeText() const { return m_lifetime->text(); }
QString HistoryPricingRow::caption() const { return m_caption->text(); }
QString HistoryPricingRow::weekText() const { return m_week->text(); }

HistoryCalendarBlock::HistoryCalendarBlock(const platform::Clock& clock, const LedgerCalendar& calendar, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_ledgerCalendar(calendar)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    m_title = label(QString(), HistoryStyle::font(13, QFont::DemiBold), HistoryStyle::primary());
    column->addWidget(m_title);

    TokenCalendar::Config config;
    config.weeks = 53;
    config.showsDayLabels = true;
    config.cellGap = 3;
    config.usesKeyboard = true;
    m_calendar = new TokenCalendar(clock, calendar, config, this);
    column->addWidget(m_calendar);

    auto* legendRow = new QHBoxLayout;
    legendRow->setSpacing(8);
    legendRow->addWidget(label(QStringLiteral("Hover a day for its total; click it for everything."), HistoryStyle::font(10),
                               HistoryStyle::secondary()),
                         0, Qt::AlignVCenter);
    legendRow->addStretch(1);
    m_legend = new TokenCalendarLegend(this);
    legendRow->addWidget(m_legend, 0, Qt::AlignVCenter);
    column->addLayout(legendRow);
    // The calendar's tooltip is a sibling drawn over the title and the legend.
    m_calendar->raise();
}

void HistoryCalendarBlock::setSummary(const LedgerSummary& summary)
{
    const qint64 year = HistoryTexts::yearOutput(summary, m_clock.now(), m_ledgerCalendar);
    m_title->setText(compactCount(year) + QStringLiteral(" tokens out in the last year"));
    m_calendar->setSummary(summary);
    m_legend->setLevels(summary.levels);
}

QString HistoryCalendarBlock::title() const
{
    return m_title->text();
}

HistoryStatisticsRow::HistoryStatisticsRow(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        QLabel* value = label(QString(), HistoryStyle::font(22, QFont::DemiBold), HistoryStyle::primary());
        QLabel* caption = label(QString(), HistoryStyle::caption(), HistoryStyle::secondary());
        column->addWidget(value);
        column->addWidget(caption);
        column->addStretch(1);
        row->addLayout(column, 1);
        m_columns.append(std::make_pair(value, caption));
    }
}

void HistoryStatisticsRow::setSummary(const LedgerSummary& summary)
{
    const std::pair<QString, QString> texts[] = {
        {compactCount(summary.lifetime.output), QStringLiteral("tokens out, lifetime")},
        {QString::number(summary.activeDays), HistoryTexts::activeDaysLabel(summary.activeDays)},
        {QString::number(summary.currentStreak), QStringLiteral("day streak")},
        {QString::number(summary.longestStreak), QStringLiteral("longest streak")},
    };
    for (int i = 0; i < 4; ++i) {
        m_columns.at(i).first->setText(texts[i].first);
        m_columns.at(i).second->setText(texts[i].second);
    }
}

QList<std::pair<QString, QString>> HistoryStatisticsRow::columns() const
{
    QList<std::pair<QString, QString>> result;
    for (const auto& [value, caption] : m_columns)
        result.append(std::make_pair(value->text(), caption->text()));
    return result;
}

#include "moc_UsageHistoryRows.cpp"
