#pragma once

// The building blocks of the tray icon's panel: the dark card, the square
// icon buttons, section titles, and the provider tile with its small ring and
// limit bars; with the rules that pick a tile's windows and texts.

#include "ledgerviews/TokenCalendar.h"
#include "usage/AgentSession.h"
#include "ui/TextFit.h"
#include "usage/UsageModel.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace platform {
class Clock;
}

namespace MenuBarPanelParts {

// The "session" window, else the headline.
std::optional<LimitWindow> primaryWindow(const ProviderSnapshot& snapshot);
// The first other window (the first window when there is no primary).
std::optional<LimitWindow> secondaryWindow(const ProviderSnapshot& snapshot);
bool needsSignIn(const ProviderSnapshot& snapshot);
// "Click to sign in"; else the primary window's used share and, once the reading is old, its
// age ("46% used · 12 min ago", which breaks after the dot only); without a primary window the
// ring's text, or what the provider says it cannot meter.
QString subtitle(const ProviderSnapshot& snapshot, const QDateTime& now);
// "Sign in to Claude", or the failure line and "Open Claude's notes".
QString tileToolTip(const ProviderSnapshot& snapshot, const QDateTime& now);
// The limit bar's fill colour: green below one half, yellow below 0.7, else orange.
QColor barColor(double fraction);
// The bar's help text: the reset caption, else the window's summary.
QString barToolTip(const LimitWindow& window, const QDateTime& now);

// The grey of a tile's small texts (its subtitle, its bars' labels and countdowns).
QColor tileLabelColor();
// A system font at a pixel size.
QFont panelFont(double pixelSize, QFont::Weight weight = QFont::Normal);
// A label in that font and colour.
QLabel* label(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
              QWidget* parent = nullptr);
// "LIFETIME", "WORKING NOW", "SPACES": 10 px semibold, spaced out, grey.
QLabel* sectionTitle(const QString& text, QWidget* parent = nullptr);

} // namespace MenuBarPanelParts

// A rounded dark card with a thin border; its children lay out inside a 12 px padding.
class PanelCard : public QWidget {
    Q_OBJECT
public:
    explicit PanelCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A square button with a symbol: 32 px (14 px symbol) or, compact, 24 px (11 px symbol);
// ringed while it has the focus.
// "chevron.left" and "chevron.right" are drawn; other names come from the notch's symbols.
class PanelIconButton : public QAbstractButton {
    Q_OBJECT
public:
    PanelIconButton(const QString& symbol, bool compact, const QString& toolTip, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_compact;
};

// A busy indicator that turns while shown.
class PanelSpinner : public QWidget {
    Q_OBJECT
public:
    explicit PanelSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

// One provider: its small ring, name and subtitle, and up to two limit bars; its edge
// becomes the focus ring while it has the focus.
class ProviderTile : public QAbstractButton {
    Q_OBJECT
public:
    // Texts are as of when the tile is made or last given a reading; the ring's motion
    // follows the clock.
    ProviderTile(const ProviderSnapshot& snapshot, std::optional<ActivitySummary> activity,
                 const platform::Clock& clock, bool reduceMotion, QWidget* parent = nullptr);

    // A new reading of the same provider, shown in place: the tile keeps the focus it has.
    void setReading(const ProviderSnapshot& snapshot, std::optional<ActivitySummary> activity, bool reduceMotion);

    const ProviderSnapshot& snapshot() const { return m_snapshot; }
    // Whether the ring is being redrawn for its looping motion.
    bool isAnimating() const { return m_ringTimer.isActive(); }
    // The windows whose bars show, in order.
    QList<LimitWindow> bars() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    // The name and the subtitle as the tile draws them, beside the ring: a
    // second line each when one is not enough. A name two lines beside the
    // ring cannot hold goes below it across the tile; cut only past that, at
    // the start of its last line, so two profiles of one tool keep their distinct ends.
    // Under the bars, across the tile, in orange: the failure line of a reading that is not a
    // current one, in full (cut only past four lines; the help text has it all).
    struct Texts {
        FittedText name;
        FittedText subtitle;
        bool nameBelow = false;
        FittedText failure;
    };
    Texts texts() const { return texts(drawnWidth()); }

    static constexpr int preferredWidth = 159;
    // Where the bar of window `index` is drawn, its label row on top.
    QRectF barRect(int index) const;
    // Where the failure line is drawn; empty without one.
    QRectF failureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The height of the ring's row: the ring, or the texts beside it when they are taller, and
    // the name below them when it is too long to sit beside the ring.
    double headHeight(double tileWidth) const;
    Texts texts(double tileWidth) const;
    double drawnWidth() const;
    // The height of the failure line's lines at a tile width; 0 without one.
    double failureHeight(double tileWidth) const;
    void startRing();

    ProviderSnapshot m_snapshot;
    std::optional<ActivitySummary> m_activity;
    const platform::Clock& m_clock;
    QDateTime m_now;
    bool m_reduceMotion;
    QTimer m_ringTimer;
};

// The usage-history card's heat map, reachable by the keyboard: Tab stops on it at the latest
// day, the arrows move between days (Up and Down a day, Left and Right a week), and Return,
// Enter or Space does what a click on that day does. The day with the focus is ringed, and
// its output and value show as they do under the pointer.
class PanelHeatMap : public TokenCalendar {
    Q_OBJECT
public:
    PanelHeatMap(const platform::Clock& clock, LedgerCalendar calendar, Config config, QWidget* parent = nullptr);

    void setSummary(const LedgerSummary& summary);
    void setOnSelect(OnSelect onSelect);
    // The day the keyboard is on (kept while the focus is elsewhere); none before the first stop.
    std::optional<QDate> focusedDay() const { return m_day; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QDate lastDay() const;
    // Shows the keyboard's day as the pointer would: its square outlined, its card above it.
    void showDay();

    const platform::Clock& m_clock;
    LedgerCalendar m_ledgerCalendar;
    LedgerSummary m_days;
    OnSelect m_select;
    std::optional<QDate> m_day;
};
