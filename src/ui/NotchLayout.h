#pragma once

// Every length, text style and card measurement of the notch overlay. A
// length is a design value times the one scale factor k; the ring's own
// 44 px frame is the one unscaled length.

#include "ui/NotchEdge.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace NotchLayout {

inline constexpr double scale = 110.0 / 117.0;
// A design value in pixels.
constexpr double k(double design) { return design * scale; }

// The ring's own frame; not scaled.
inline constexpr double ringFrame = 44.0;

// Card constants.
inline constexpr double cardInset = k(12.8);
inline constexpr double contentWidth = k(214.4);
inline constexpr double cardWidth = k(240);
inline constexpr double titleMinimum = k(18.4);
inline constexpr double gapAfterTitle = k(8.4);
inline constexpr double sectionGap = k(17);
inline constexpr double rowGap = k(4);
inline constexpr double windowGap = k(8);
inline constexpr double barTopPadding = k(6.72);
inline constexpr double barHeight = k(4.2);
inline constexpr double summaryTopPadding = k(7.12);
inline constexpr double hairline = k(1);
inline constexpr double tailDepth = k(30);
inline constexpr double tailWidth = k(34.8);
inline constexpr double cardCornerRadius = k(19.8);
inline constexpr double cardGap = k(11.2);

// Strip constants.
inline constexpr double ringSpacing = k(33.4);
inline constexpr double sideCellBase = k(57.56);

// The vertical layout of one card, in its own coordinates (top left origin).
struct CardMetrics {
    double height = 0;
    std::optional<QRectF> notesRow;
    QList<QRectF> rows;
    bool operator==(const CardMetrics&) const = default;
};

// Ceiling of ascent + descent + leading, measured at 96 dpi.
double lineHeight(const QFont& font);
double labelLineHeight();
double titleLineHeight();
double detailLineHeight();
const QFont& detailFont();
// The smallest detail text a card may show, in pixels, and the smallest scale a card is drawn
// at for it (1 when the detail text is no larger).
inline constexpr double readableDetailSize = 9.0;
double detailPixelSize();
double readableScale();

double threadRowHeight();
double notesRowHeight();
double dropRowHeight();
// Two detail lines, the bar's padding and height and the summary's padding.
double windowRowHeight();

// Height of a detail text wrapped at a width (contentWidth unless given),
// in whole detail lines; an empty text is one line.
double textHeight(const QString& text, double width = contentWidth);
// The block notice stands beside its pause symbol, so it wraps narrower.
inline constexpr double blockSymbolSize = k(6.8);
inline constexpr double blockTextWidth = contentWidth - blockSymbolSize - k(4.4);
double blockTextHeight(const QString& text);

// The drop card listing n sessions (at most six rows and an overflow line).
CardMetrics dropCardMetrics(int rows);
// The tallest card the expanded panel must hold, computed once.
double maxCardHeight();

double leadingInset(NotchEdge edge);
double trailingInset(NotchEdge edge);
double cellLength(NotchEdge edge);
double cellPitch(NotchEdge edge);
double stripDepth(NotchEdge edge);
// Room along the strip beyond each end, so a card on an end ring stays inside.
double cardMargin(NotchEdge edge, double cardHeight);
// Room across the edge beyond the strip for a card and its gap.
double cardReach(NotchEdge edge, double cardHeight);

// A measuring device of 96 dpi: every text measurement of the notch uses it.
QPaintDevice* measuringDevice();

} // namespace NotchLayout
