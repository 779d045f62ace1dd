#pragma once

// The usage history page: what the agents have spent, as tokens and as
// dollars at API list prices, over a year's heat-map calendar, a thirty-day
// chart and per-agent totals. One grouped-form section showing one part: the
// activity column (header, dollars, calendar, statistics, chart), the
// breakdown column (one row per agent and two notes) or both. It reads
// everything from one LedgerStore and only ever asks it for a refresh.

#include "ledger/LedgerSummary.h"
#include "ledgerviews/DayDetailView.h"

#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class DayDetailPopover;
class FocusedDaySheet;
class HistoryCalendarBlock;
class HistoryFormBox;
class HistoryPricingRow;
class HistoryProviderRow;
class HistoryStatisticsRow;
class LedgerStore;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class UsageHistoryChart;

namespace platform {
class Clock;
}

class UsageHistorySection : public QWidget {
    Q_OBJECT
public:
    enum class Part { All, Activity, Breakdown };

    // What the page needs of its surroundings.
    struct Environment {
        const platform::Clock* clock = nullptr;                 // "now" for relative times and the calendar
        LedgerCalendar calendar = LedgerCalendar::current();    // taken when the page is made
        std::function<void(const QUrl&)> openUrl;               // shows a folder in the file manager
    };

    UsageHistorySection(LedgerStore& ledger, ProviderNames names, Part part, Environment environment,
                        QWidget* parent = nullptr);
    ~UsageHistorySection() override;

    Part part() const { return m_part; }

    // Starts the store's scan and returns at once; the store drops it while a scan runs.
    void refresh();
    // Opens the folder that holds the ledger file; the result is not examined.
    void openHistoryFolder();
    // names' entry, or the id with a capital first letter and the Claude mark.
    ProviderName displayName(const QString& id) const;
    // The calendar's click: opens the day popover anchored at rect (calendar coordinates).
    void selectDay(const DayDetail& detail, const QRectF& rect);
    // Takes the store's focused day, if any, and opens it in the focused-day sheet.
    void openFocusedDay();

    static QString pricingNote(const LedgerSummary& summary);

    const std::optional<DayDetail>& selected() const { return m_selected; }
    QRectF selectedRect() const { return m_selectedRect; }
    const std::optional<DayDetail>& focused() const { return m_focused; }
    // The open day popover and focused-day sheet, or null.
    DayDetailPopover* popover() const;
    FocusedDaySheet* sheet() const;

    // The page's pieces, for tests and hosts that look inside.
    struct Widgets {
        QLabel* title = nullptr;
        QLabel* updated = nullptr;
        QToolButton* refreshButton = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* refreshing = nullptr;
        QWidget* errorBlock = nullptr;
        QLabel* errorText = nullptr;
        QPushButton* retry = nullptr;
        QPushButton* openFolder = nullptr;
        QLabel* emptyText = nullptr;
        HistoryPricingRow* pricing = nullptr;
        HistoryCalendarBlock* calendar = nullptr;
        HistoryStatisticsRow* statistics = nullptr;
        UsageHistoryChart* chart = nullptr;
        QList<HistoryProviderRow*> providerRows;
        QLabel* countingNote = nullptr;
        QLabel* pricingNote = nullptr;
    };
    const Widgets& widgets() const { return m_w; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeErrorBlock();
    void render();
    void renderHeader();
    void renderProviderRows();
    bool showsActivity() const { return m_part != Part::Breakdown; }
    bool showsBreakdown() const { return m_part != Part::Activity; }

    LedgerStore& m_ledger;
    const ProviderNames m_names;
    const Part m_part;
    const Environment m_env;
    HistoryFormBox* m_box = nullptr;
    Widgets m_w;
    std::optional<DayDetail> m_selected;
    QRectF m_selectedRect;
    std::optional<DayDetail> m_focused;
    QPointer<DayDetailPopover> m_popover;
    QPointer<FocusedDaySheet> m_sheet;
    QList<LedgerSummary::Provider> m_shownProviders;  // what the agent rows show
};
