#pragma once

// The building blocks of the tray icon's panel: the dark card, the square
// icon buttons, section titles, and the provider tile with its small ring and
// limit bars; with the rules that pick a tile's windows and texts.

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
// "Click to sign in"; else the primary window's used share, or without one the failure
// ("Couldn't read usage — …") or the ring text; then, while a rate-limit pause lasts, that
// ("46% used · rate limited"), else the age of an old reading ("46% used · 12 min ago").
QString subtitle(const ProviderSnapshot& snapshot, const QDateTime& now);
// "Sign in to Claude", or "Open Claude's notes" after the failure and the card's notice in full.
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
    // Texts are as of when the tile is made; the ring's motion follows the clock.
    ProviderTile(const ProviderSnapshot& snapshot, std::optional<ActivitySummary> activity,
                 const platform::Clock& clock, bool reduceMotion, QWidget* parent = nullptr);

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
    struct Texts {
        FittedText name;
        FittedText subtitle;
        bool nameBelow = false;
    };
    Texts texts() const { return texts(drawnWidth()); }

    static constexpr int preferredWidth = 159;
    // Where the bar of window `index` is drawn, its label row on top.
    QRectF barRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The height of the ring's row: the ring, or the texts beside it when they are taller, and
    // the name below them when it is too long to sit beside the ring.
    double headHeight(double tileWidth) const;
    Texts texts(double tileWidth) const;
    double drawnWidth() const;

    ProviderSnapshot m_snapshot;
    std::optional<ActivitySummary> m_activity;
    const platform::Clock& m_clock;
    QDateTime m_now;
    bool m_reduceMotion;
    QTimer m_ringTimer;
};
