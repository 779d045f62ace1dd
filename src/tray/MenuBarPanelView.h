#pragma once

// The content of the tray icon's panel, 360 px wide: the header with the
// brand mark and the working summary, one tile per provider (two a row), the
// usage-history card with its 26-week map, the threads at work, the Space
// switcher and the footer. It keeps no state of its own: every change the
// model announces redraws it from the model.

#include <QPointer>
#include <QWidget>

class LedgerStore;
class MenuBarPanelModel;
class PanelCard;
class PanelHeatMap;
class PanelIconButton;
class ProviderTile;
class QHBoxLayout;
class PanelSpinner;
class QLabel;
class QPainter;
class QRectF;
class QVBoxLayout;
class TallyvaneBrandMarkView;
class TokenCalendarLegend;

namespace platform {
class Clock;
class DesktopSettings;
}

class MenuBarPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 360;

    // desktop: reduced motion for the rings and the mark, followed while the panel shows.
    MenuBarPanelView(MenuBarPanelModel& model, const platform::Clock& clock, platform::DesktopSettings& desktop,
                     QWidget* parent = nullptr);

    // Draws every part again from the model (changes are gathered into one redraw).
    void refresh();

    // The panel's rounded frame: the black surface and its grey edge.
    static void paintFrame(QPainter& painter, const QRectF& rect);
    // Whether the view draws the frame behind itself (on by default); off when
    // the window around it draws the frame and the view scrolls inside it.
    void setPaintsFrame(bool paints) { m_paintsFrame = paints; }

    // The parts, for tests.
    QWidget* providerRows() const { return m_providers; }
    PanelCard* ledgerCard() const { return m_ledgerCard; }
    PanelCard* workingCard() const { return m_workingCard; }
    PanelCard* spacesCard() const { return m_spacesCard; }
    QLabel* summaryLabel() const { return m_summary; }
    PanelIconButton* refreshButton() const { return m_refresh; }
    PanelHeatMap* calendar() const { return m_calendar; }
    // The "Working now" rows, shown or not (four at most).
    QList<QWidget*> workingRows() const { return m_workingRows; }
    // The controls the keyboard reaches now (shown and enabled), in the order Tab goes
    // through them; the first one takes the focus when the panel opens.
    QList<QWidget*> focusOrder() const;
    QWidget* firstFocus() const;

Q_SIGNALS:
    // The content's height changed.
    void contentResized();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    void buildLedgerCard();
    void buildWorkingCard();
    void buildSpacesCard();
    bool spacesRunning() const;
    void refreshHeader();
    void refreshProviders();
    void refreshLedger();
    void refreshWorking();
    void refreshSpaces();
    void scheduleRefresh();
    void orderFocus();
    // Every control of the chain, shown or not, as drawn.
    QList<QWidget*> focusChain() const;

    MenuBarPanelModel& m_model;
    const platform::Clock& m_clock;
    platform::DesktopSettings& m_desktop;
    bool m_refreshPending = false;
    bool m_paintsFrame = true;
    QVBoxLayout* m_layout = nullptr;
    TallyvaneBrandMarkView* m_mark = nullptr;
    QWidget* m_dot = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_providers = nullptr;
    PanelCard* m_ledgerCard = nullptr;
    QLabel* m_updated = nullptr;
    PanelSpinner* m_spinner = nullptr;
    PanelIconButton* m_refresh = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_figures = nullptr;
    QLabel* m_lifetimeOutput = nullptr;
    QLabel* m_lifetimeDollars = nullptr;
    QWidget* m_dollarsBox = nullptr;
    QLabel* m_activeDays = nullptr;
    QLabel* m_streak = nullptr;
    QLabel* m_weekDollars = nullptr;
    PanelHeatMap* m_calendar = nullptr;
    TokenCalendarLegend* m_legend = nullptr;
    QLabel* m_prompt = nullptr;
    PanelCard* m_workingCard = nullptr;
    PanelCard* m_spacesCard = nullptr;
    QWidget* m_gear = nullptr;
    QWidget* m_explore = nullptr;
    QWidget* m_quit = nullptr;
    QList<QPointer<ProviderTile>> m_tiles;
    QList<QWidget*> m_workingRows;
    QWidget* m_spaceLeft = nullptr;
    QWidget* m_spaceRight = nullptr;
    QHBoxLayout* m_spaceNumbers = nullptr;
    QList<QPointer<QWidget>> m_spaceButtons;
    // A tile made anew in the place of the one that had the focus: it takes the focus.
    QPointer<QWidget> m_focusAfterRefresh;
};
