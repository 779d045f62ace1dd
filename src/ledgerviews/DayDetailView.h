#pragma once

// One day of the ledger: its date, reply and conversation counts, four
// figures (output, API value, fresh input, cache re-reads) and one card per
// agent tool with its models in a small table. The content of the day popover
// and of the focused-day sheet; the host closes them.

#include "ledger/DayDetail.h"
#include "usage/UsageModel.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;

// How the views name and mark a provider id.
struct ProviderName {
    QString name;
    ProviderGlyph glyph = ProviderGlyph::Claude;
    bool operator==(const ProviderName& other) const = default;
};
using ProviderNames = QHash<QString, ProviderName>;
using ProviderNameFunction = std::function<ProviderName(const QString& id)>;

class DayDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    DayDetailView(const DayDetail& detail, ProviderNameFunction name, QWidget* parent = nullptr);

    const DayDetail& detail() const { return m_detail; }

    // What is shown, for tests and for reading aloud.
    struct Figure {
        QString value;
        QString caption;
    };
    QString title() const;
    QString subtitle() const;
    QList<Figure> figures() const { return m_figures; }
    // Each card's display name, dollars and table rows (label, out, input, cache write, cache read, dollars).
    struct Card {
        QString id;
        QString name;
        QString counts;
        QString dollars;
        QList<QStringList> rows;
    };
    QList<Card> cards() const { return m_cards; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* header();
    QWidget* stats();
    QWidget* providerCard(const DayDetail::Provider& provider);
    void modelGrid(QGridLayout* grid, const DayDetail::Provider& provider, Card& card);

    const DayDetail m_detail;
    const ProviderNameFunction m_name;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QList<Figure> m_figures;
    QList<Card> m_cards;
};
