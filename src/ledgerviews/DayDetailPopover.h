#pragma once

// The two ways the usage page shows a DayDetailView: a popover anchored under
// a calendar square (closed by a click outside or Escape), and a sheet over
// the page's window for a day asked for elsewhere in the app (closed by
// "Done" or Return).

#include "ledgerviews/DayDetailView.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QPainterPath>
#include <QWidget>

#include <functional>

class DayDetailPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArrow = 8;    // the arrow's height
    static constexpr int kMargin = 1;   // the bubble's border

    DayDetailPopover(const DayDetail& detail, ProviderNameFunction name, QWidget* parent = nullptr);

    // Opens the popover under anchor (in anchorWidget's coordinates), its arrow
    // pointing at the anchor's bottom edge; above the anchor when the screen
    // has no room below.
    void showAt(QWidget* anchorWidget, const QRect& anchor);

    DayDetailView* content() const { return m_view; }
    // True when the arrow is on the bubble's top edge (the popover is below its anchor).
    bool opensBelow() const { return m_below; }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layoutFor(bool below);
    // The bubble and its arrow, inset from the widget's edge.
    QPainterPath outline(double inset) const;

    DayDetailView* m_view;
    bool m_below = true;
    int m_arrowX = 0;
};

class FocusedDaySheet : public QDialog {
    Q_OBJECT
public:
    FocusedDaySheet(const DayDetail& detail, ProviderNameFunction name, QWidget* parent = nullptr);
    DayDetailView* content() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DayDetailView* m_view;
};
