#pragma once

// The black card with a pointed tail that shows beside a ring: the usage card
// (limit windows, a block, a status line, the age of an old reading, the
// notes entry and the working threads) or, while something is dragged over
// the ring, the drop card. Its height is arithmetic over line heights, the
// same the view model uses to hit-test its rows, so card, hit regions and
// panel size agree.

#include "ui/NotchEdge.h"
#include "ui/TextFit.h"
#include "notch/NotchViewModel.h"
#include "usage/UsageModel.h"

#include <QDateTime>
#include <QPainter>

#include <optional>

struct TooltipCard {
    ProviderSnapshot snapshot;
    QDateTime now;
    NotchEdge::TooltipDirection direction = NotchEdge::TooltipDirection::Down;
    bool showsNotes = true;
    QList<NotchViewModel::WorkingThread> working;
    bool isDropTarget = false;
    std::optional<QString> dropDestination;
    QList<NotchViewModel::DropRow> dropRows;
    std::optional<int> dropRowIndex;
    // How far the tail sits from the middle of the card's side, along that side (towards
    // larger x or y): a card slid along the edge to stay on the screen keeps its tail on the
    // ring. Kept clear of the rounded corners.
    double tailShift = 0;

    // A window's summary line: "~" first when the fraction is not official.
    static QString summaryText(const LimitWindow& window, Fidelity fidelity);
    // The usage bar's fill: its width and colour for a used fraction.
    static double barFillWidth(double usedFraction);
    static QColor barFillColor(double usedFraction);

    // A drop row's detail ("folder · state") as it fits in width: a folder's name too long
    // for the line is cut in its middle, so the state and both ends of the name (what tells
    // two rows of one provider apart) stay.
    static QString dropRowDetail(const QString& detail, double width);

    // The card body's height (without the tail).
    double cardHeight() const;
    // The note on an old reading's age (marked stale, or older than its cadence): "just now",
    // "5 min ago", …
    std::optional<QString> ageNote() const { return ageNote(snapshot, now); }
    static std::optional<QString> ageNote(const ProviderSnapshot& snapshot, const QDateTime& now);
    // The usage card's title ("<name> Usage") beside the age note: a second
    // line when the name is long, cut at the start of that line only past
    // that, so two profiles of one tool keep their distinct ends; and the header's height.
    static FittedText usageTitle(const ProviderSnapshot& snapshot, const QDateTime& now);
    static double usageHeaderHeight(const ProviderSnapshot& snapshot, const QDateTime& now);

    // Card and tail together; the root view centres this on its position.
    QSizeF shellSize() const;
    // Where the card body lies in the shell.
    QRectF cardRectInShell() const;
    QRectF tailRectInShell() const;

    // The black shell (card and tail) with its top left at origin.
    void paintShell(QPainter& painter, QPointF origin) const;
    // The content, clipped to the card body.
    void paintContent(QPainter& painter, QPointF origin, double wallSeconds, bool reduceMotion) const;
    void paint(QPainter& painter, QPointF origin, double wallSeconds, bool reduceMotion) const;
};
