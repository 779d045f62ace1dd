#pragma once

// The bar across the top of the settings window: the product's title, the
// pill of page tabs in the middle and a strip of small usage rings.

#include "settings/SettingsNavigation.h"
#include "usage/UsageModel.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class UsageState;
namespace platform {
class Clock;
}

// The brand mark and "Tallyvane".
class SettingsTitle final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTitle(QWidget* parent = nullptr);
};

// The pill of tab buttons. A click selects the tab whose button it lands on;
// the gaps between buttons and the pill's padding select nothing. Where the bar is
// too narrow for every title, only the chosen tab keeps its title, then none does;
// a tab's title is always its tooltip.
class SettingsTabMenu final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPadding = 3;
    static constexpr double kSpacing = 2;

    // How much of the tabs' titles shows.
    enum class Fit { Titles, SelectedTitle, Symbols };

    explicit SettingsTabMenu(SettingsNavigation& navigation, QWidget* parent = nullptr);

    // Shows as many titles as fit in this width.
    void fitWithin(int available);
    Fit fit() const { return m_fit; }
    int widthAt(Fit fit) const;
    bool showsTitle(SettingsTab tab) const { return showsTitle(tab, m_fit); }

    // Where each tab's button lies, in the menu's own coordinates.
    const QHash<SettingsTab::Case, QRectF>& tabFrames() const { return m_frames; }
    std::optional<SettingsTab> tabAt(const QPointF& point) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // With the focus: the arrows choose the previous or next page, Home and End the first or last.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutTabs();
    bool showsTitle(SettingsTab tab, Fit fit) const;
    double tabWidth(SettingsTab tab, Fit fit) const;

    SettingsNavigation& m_navigation;
    Fit m_fit = Fit::Titles;
    QHash<SettingsTab::Case, QRectF> m_frames;
};

// Up to six small rings of the readings, each with its tooltip. Where the bar is short of
// room, it shows fewer (the first ones), down to none.
class RingStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRings = 6;
    static constexpr int kRingSize = 24;
    static constexpr int kSpacing = 8;

    RingStrip(const UsageState& usage, const platform::Clock& clock, QWidget* parent = nullptr);

    // "Name: needs signing in", "Name: 42% used" or "Name: no reading".
    static QString tooltip(const ProviderSnapshot& snapshot);
    QList<ProviderSnapshot> shownSnapshots() const;
    // How many rings the readings would fill (up to six), before any limit.
    int wantedRings() const;
    // Shows at most this many rings.
    void setLimit(int limit);
    int limit() const { return m_limit; }
    // The width of a strip of this many rings.
    static int widthFor(int rings);
    // The tooltip of the ring under a point, or empty.
    QString tooltipAt(const QPoint& point) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPointer<const UsageState> m_usage;
    const platform::Clock& m_clock;
    int m_limit = kMaxRings;
};

// The whole bar: title, flexible space, tab pill, flexible space, rings. The tabs keep
// their titles as long as they can: where the bar is short of room the rings give way
// first, then the titles of the tabs not chosen, then the chosen one's.
class SettingsTabBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kMinimumSpace = 8;  // each flexible space beside the tabs
    // Without the usage state or a clock the bar has no ring strip.
    SettingsTabBar(SettingsNavigation& navigation, const UsageState* usage, const platform::Clock* clock,
                   QWidget* parent = nullptr);

    SettingsTitle* title() const { return m_title; }
    SettingsTabMenu* tabMenu() const { return m_menu; }
    RingStrip* ringStrip() const { return m_rings; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTabs();

    SettingsTitle* m_title;
    SettingsTabMenu* m_menu;
    RingStrip* m_rings = nullptr;
};
