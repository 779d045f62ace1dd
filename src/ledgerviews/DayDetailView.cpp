#include "ledgerviews/DayDetailView.h"

#include "core/CompactCount.h"
#include "ui/Palette.h"
#include "ledgerscan/APIPricing.h"
#include "ledgerviews/HistoryStyle.h"
#include "ledgerviews/HistoryTexts.h"
#include "ui/ProviderGlyphView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>


using HistoryStyle::label;

namespace {

// The rounded, bordered panel behind one provider's card.
class CardFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(path, Palette::rgb(17 / 255.0, 17 / 255.0, 17 / 255.0));
        p.strokePath(path, QPen(Palette::grey48(), 1));
    }
};

} // namespace

DayDetailView::DayDetailView(const DayDetail& detail, ProviderNameFunction name, QWidget* parent)
    : QWidget(parent)
    , m_detail(detail)
    , m_name(std::move(name))
{
    setFixedWidth(kWidth);
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    // The width stays fixed: a size constraint on this layout would replace it with the
    // narrower width the texts ask for.
    column->addWidget(header());
    if (m_detail.totals.replies >= 1) {
        column->addWidget(stats());
        for (const DayDetail::Provider& provider : m_detail.providers)
            column->addWidget(providerCard(provider));
    }
}

QString DayDetailView::title() const
{
    return m_title->text();
}

QString DayDetailView::subtitle() const
{
    return m_subtitle->text();
}

void DayDetailView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::surfaceBlack());
}

QWidget* DayDetailView::header()
{
    auto* box = new QWidget(this);
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    m_title = label(HistoryStyle::longDate(m_detail.date), HistoryStyle::font(15, QFont::DemiBold), Palette::white());
    m_subtitle = label(HistoryTexts::daySubtitle(m_detail), HistoryStyle::font(11), Palette::grey128());
    lines->addWidget(m_title);
    lines->addWidget(m_subtitle);
    return box;
}

QWidget* DayDetailView::stats()
{
    m_figures = {
        {compactCount(m_detail.totals.output), QStringLiteral("tokens out")},
        {APIPricing::formatDollars(m_detail.dollars), HistoryTexts::dayDollarsCaption(m_detail.estimated)},
        {compactCount(m_detail.totals.input + m_detail.totals.cacheWrite), QStringLiteral("fresh input")},
        {compactCount(m_detail.totals.cacheRead), QStringLiteral("cache re-read")},
    };
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    for (int i = 0; i < m_figures.size(); ++i) {
        auto* stat = new QVBoxLayout;
        stat->setSpacing(1);
        stat->addWidget(label(m_figures.at(i).value, HistoryStyle::font(17, QFont::DemiBold), i == 1 ? Palette::green() : Palette::white()));
        stat->addWidget(label(m_figures.at(i).caption, HistoryStyle::font(10), Palette::grey128()));
        row->addLayout(stat);
    }
    row->addStretch(1);
    row->setAlignment(Qt::AlignTop);
    return box;
}

QWidget* DayDetailView::providerCard(const DayDetail::Provider& provider)
{
    const ProviderName name = m_name(provider.id);
    Card card{provider.id, name.name, HistoryTexts::providerCardCounts(provider),
              APIPricing::formatDollars(provider.dollars), {}};

    auto* frame = new CardFrame(this);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* glyph = new ProviderGlyphView(name.glyph, 14, frame);
    QPalette palette = glyph->palette();
    palette.setColor(QPalette::WindowText, Palette::white());
    glyph->setPalette(palette);
    header->addWidget(glyph, 0, Qt::AlignVCenter);
    header->addWidget(label(card.name, HistoryStyle::font(13, QFont::DemiBold), Palette::white()), 0, Qt::AlignVCenter);
    header->addWidget(label(card.counts, HistoryStyle::font(10), Palette::grey128()), 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(label(card.dollars, HistoryStyle::font(13, QFont::DemiBold), Palette::green()), 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    modelGrid(grid, provider, card);
    column->addLayout(grid);
    m_cards << card;
    return frame;
}

void DayDetailView::modelGrid(QGridLayout* grid, const DayDetail::Provider& provider, Card& card)
{
    const QStringList titles{QStringLiteral("Model"), QStringLiteral("Out"), QStringLiteral("Input"),
                             QStringLiteral("Cache write"), QStringLiteral("Cache read"), QStringLiteral("API $")};
    for (int c = 0; c < titles.size(); ++c) {
        grid->addWidget(label(titles.at(c), HistoryStyle::font(9, QFont::DemiBold), Palette::grey128()), 0, c,
                        (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    int r = 1;
    for (const DayDetail::Model& model : provider.models) {
        const QStringList cells{APIPricing::modelLabel(model.model),
                                compactCount(model.tokens.output),
                                compactCount(model.tokens.input),
                                compactCount(model.tokens.cacheWrite),
                                compactCount(model.tokens.cacheRead),
                                model.dollars ? APIPricing::formatDollars(*model.dollars) : QStringLiteral("—")};
        for (int c = 0; c < cells.size(); ++c) {
            const bool white = c == 0 || c == 1 || (c == 5 && model.dollars);
            grid->addWidget(label(cells.at(c), HistoryStyle::font(11), white ? Palette::white() : Palette::grey128()), r, c,
                            (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        }
        card.rows << cells;
        ++r;
    }
    grid->setColumnStretch(0, 1);
}

#include "moc_DayDetailView.cpp"
