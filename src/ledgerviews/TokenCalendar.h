#pragma once

// A heat map of the ledger's days: one column per week, one row per weekday,
// one small rounded square per day coloured by the day's output tokens.
// Hovering a day shows its output and API value; clicking a day hands its
// detail and its square to the host. A host may let the keyboard do the same. Everything is drawn in one paint pass and
// hit-tested by arithmetic on the layout.

#include "ledger/LedgerSummary.h"

#include <QDate>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {
class Clock;
}

class TokenCalendarTooltip;

class TokenCalendar : public QWidget {
    Q_OBJECT
public:
    // What a host chooses.
    struct Config {
        int weeks = 53;
        bool showsDayLabels = true;
        double cellGap = 3;
        std::optional<double> fixedWidth;  // none: the width the host offers
        // A Tab stop: the arrows move between days (Left and Right a week, Up and Down a
        // day), Home and End go to the first and last day, Enter or Space opens the day as a
        // click does; the day with the focus is ringed and shows its card.
        bool usesKeyboard = false;
    };

    // Shared by drawing, hovering and clicking.
    struct Layout {
        double step = 4;   // from one square's corner to the next one's, across and down
        double cell = 2;   // a square's side
        QPointF origin;    // the first square's top-left corner
        double width = 0;
        double height = 0;
    };

    using OnSelect = std::function<void(const DayDetail&, const QRectF&)>;

    // The clock gives "now" at every use; the calendar decides weeks and days.
    TokenCalendar(const platform::Clock& clock, LedgerCalendar calendar, Config config, QWidget* parent = nullptr);
    ~TokenCalendar() override;

    void setSummary(const LedgerSummary& summary);
    void setOnSelect(OnSelect onSelect) { m_onSelect = std::move(onSelect); }

    // The layout for a width (the gutter is 28 with day labels, else 0).
    static Layout layoutFor(double width, int weeks, bool showsDayLabels, double cellGap);
    Layout layout() const;

    // The top-left square's day: the start of the current week, weeks − 1 weeks back.
    QDate gridStart() const;
    // A day's (column, row), or none before the grid.
    std::optional<QPoint> cellPosition(const QDate& day) const;
    // The day shown at a point of the calendar, or none (gutter, labels, past the grid, future days).
    std::optional<QDate> dayAt(const QPointF& point, const Layout& layout) const;
    // The square of a grid position.
    static QRectF cellRect(const QPoint& position, const Layout& layout);
    // Level 0 and below: grey; 1 to 6: the greens; above 6: the brightest green.
    static QColor levelColor(int level);
    // The columns that carry a month label, with the day the label names.
    QList<std::pair<int, QDate>> monthLabels() const;
    // The row of a weekday when weeks start on `first`.
    static int weekdayRow(Qt::DayOfWeek weekday, Qt::DayOfWeek first);
    // The level of a day's output under the summary's thresholds.
    int levelOf(qint64 output) const;

    std::optional<QDate> hovered() const { return m_hovered; }
    // The day the keyboard is on, while the calendar has the focus.
    std::optional<QDate> focusedDay() const;
    // The hover tooltip while it shows (for tests), else null.
    const TokenCalendarTooltip* tooltip() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double currentWidth() const;
    QDate today() const;
    void setHovered(std::optional<QDate> day);
    void placeTooltip();
    void select(const QDate& day);
    void moveFocus(const QDate& day);

    const platform::Clock& m_clock;
    const LedgerCalendar m_calendar;
    const Config m_config;
    LedgerSummary m_summary;
    OnSelect m_onSelect;
    std::optional<QDate> m_hovered;
    std::optional<QDate> m_focused; // kept while the focus is away, so Tab returns to it
    QPointer<TokenCalendarTooltip> m_tooltip;
};

// The hover card: the day's output and value over its date. It draws over the
// calendar's neighbours and takes no pointer events.
class TokenCalendarTooltip : public QWidget {
    Q_OBJECT
public:
    explicit TokenCalendarTooltip(QWidget* parent);
    void setLines(const QString& title, const QString& date);
    QString title() const { return m_title; }
    QString date() const { return m_date; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_date;
};

// "Less", the seven level swatches with their ranges as help texts, "More".
class TokenCalendarLegend : public QWidget {
    Q_OBJECT
public:
    explicit TokenCalendarLegend(QWidget* parent = nullptr);
    void setLevels(const TokenLevels& levels);
    // The help text of each swatch, level 0 first.
    QStringList swatchTips() const;

private:
    QList<QWidget*> m_swatches;
};
