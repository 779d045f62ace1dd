#pragma once

// One agent's row in the usage page's breakdown column: its mark and name,
// output and dollars, then its facts, token and model lines.

#include "ledger/LedgerSummary.h"
#include "ledgerviews/DayDetailView.h"

#include <QWidget>

class QLabel;

class HistoryProviderRow : public QWidget {
    Q_OBJECT
public:
    // A provider missing from names is titled with its id, unchanged, and the Claude mark.
    HistoryProviderRow(const LedgerSummary::Provider& provider, const ProviderNames& names, QWidget* parent = nullptr);

    const QString& providerId() const { return m_id; }
    ProviderGlyph glyph() const { return m_glyph; }
    // The row's texts top to bottom: name, output, dollars, facts, tokens and (when any) models.
    QStringList texts() const;

private:
    QString m_id;
    ProviderGlyph m_glyph;
    QList<QLabel*> m_labels;
};
