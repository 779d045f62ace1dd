#include "ledgerviews/HistoryProviderRow.h"

#include "core/CompactCount.h"
#include "ui/Palette.h"
#include "ledgerscan/APIPricing.h"
#include "ledgerviews/HistoryStyle.h"
#include "ledgerviews/HistoryTexts.h"
#include "ui/ProviderGlyphView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using HistoryStyle::label;

HistoryProviderRow::HistoryProviderRow(const LedgerSummary::Provider& provider, const ProviderNames& names,
                                       QWidget* parent)
    : QWidget(parent)
    , m_id(provider.id)
{
    const auto named = names.constFind(provider.id);
    const QString name = named == names.cend() ? provider.id : named->name;
    m_glyph = named == names.cend() ? ProviderGlyph::Claude : named->glyph;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);

    auto* glyphBox = new QWidget(this);
    glyphBox->setFixedWidth(20);
    auto* glyphLayout = new QVBoxLayout(glyphBox);
    glyphLayout->setContentsMargins(0, 2, 0, 0);
    auto* glyph = new ProviderGlyphView(m_glyph, 16, glyphBox);
    QPalette palette = glyph->palette();
    palette.setColor(QPalette::WindowText, HistoryStyle::primary());
    glyph->setPalette(palette);
    glyphLayout->addWidget(glyph, 0, Qt::AlignHCenter | Qt::AlignTop);
    glyphLayout->addStretch(1);
    row->addWidget(glyphBox, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    QLabel* title = label(name, HistoryStyle::headline(), HistoryStyle::primary());
    QLabel* output = label(compactCount(provider.totals.output) + QStringLiteral(" out"), HistoryStyle::body(),
                           HistoryStyle::secondary());
    QLabel* dollars = label(APIPricing::formatDollars(provider.dollars), HistoryStyle::headline(), Palette::green());
    first->addWidget(title, 0, Qt::AlignBaseline);
    first->addStretch(1);
    first->addWidget(output, 0, Qt::AlignBaseline);
    first->addWidget(dollars, 0, Qt::AlignBaseline);
    lines->addLayout(first);
    m_labels << title << output << dollars;

    QLabel* facts = label(HistoryTexts::factsLine(provider), HistoryStyle::caption(), HistoryStyle::secondary(), true);
    QLabel* tokens = label(HistoryTexts::tokenLine(provider), HistoryStyle::caption(), HistoryStyle::tertiary(), true);
    lines->addWidget(facts);
    lines->addWidget(tokens);
    m_labels << facts << tokens;
    if (!provider.modelDollars.isEmpty()) {
        QLabel* models = label(HistoryTexts::modelsLine(provider), HistoryStyle::caption(), HistoryStyle::secondary(), true);
        lines->addWidget(models);
        m_labels << models;
    }
    row->addLayout(lines, 1);
}

QStringList HistoryProviderRow::texts() const
{
    QStringList result;
    for (const QLabel* l : m_labels)
        result << l->text();
    return result;
}

#include "moc_HistoryProviderRow.cpp"
