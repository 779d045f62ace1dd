#pragma once

// One provider's usage at a glance: a 44 px ring with a grey track, a
// progress arc coloured by how much of the headline window is used, the
// provider's glyph in the middle and, over it, an activity arc that spins
// while the provider's agents work and breathes while one waits. The cell is
// the ring with its short label underneath, as the notch shows it; the small
// ring is the same ring at any size.

#include "ui/NotchAnimation.h"
#include "usage/AgentSession.h"
#include "usage/UsageModel.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <functional>
#include <optional>

// Draws a provider's mark in a square in one colour (the usage model's glyph drawing).
namespace ProviderGlyphPainter {
void paint(QPainter& painter, ProviderGlyph glyph, const QRectF& square, const QColor& color);
} // namespace ProviderGlyphPainter

struct ProviderRing {
    std::optional<double> usedFraction;
    ProviderGlyph glyph = ProviderGlyph::Claude;
    bool isStale = false;
    bool isBlocked = false;
    std::optional<ActivitySummary> activity;
    bool isRefreshing = false;

    // The ring of a snapshot: the headline window's fraction, stale also when
    // there are no windows, blocked while a block is present.
    static ProviderRing from(const ProviderSnapshot& snapshot, std::optional<ActivitySummary> activity = std::nullopt,
                             bool isRefreshing = false);

    // Present whenever there is a used fraction; exhausted while blocked.
    std::optional<UsageBand> band() const;
    QColor arcColor() const;
    // The fraction clamped to 0…1 (0 without one).
    double clampedFraction() const;
    // 0.35 when blocked or at or past the whole limit, else 1.
    double glyphOpacity() const;
    // The activity arc shows only for a working or waiting summary.
    bool showsActivity() const;
    // Whether it moves on its own over time (spinning, breathing).
    bool isLooping(bool reduceMotion) const;
};

// The values a ring is drawn with at one instant: what its animations show.
struct RingFrame {
    double fraction = 0;  // presented arc length, 0…1
    QColor arcColor;
    double scale = 1;  // 0.93 while refreshing
    double spin = 0;   // degrees; one turn per refresh
    double wallSeconds = 0;
    bool reduceMotion = false;
    // The label rolling from its previous text (0) to the current one (1).
    QString previousLabel;
    double labelProgress = 1;

    // A ring at rest on its inputs.
    static RingFrame at(const ProviderRing& ring, double wallSeconds, bool reduceMotion);
};

// The ring's own animations: the arc's fraction and colour (springs), the
// shrink while refreshing and the turn at the start of each refresh.
class RingMotion {
public:
    explicit RingMotion(const ProviderRing& ring);
    // Follows new inputs at time now (seconds on the animation clock).
    void update(const ProviderRing& ring, double now, bool reduceMotion);
    // Follows a new label: its digits roll in from below.
    void updateLabel(const QString& label, double now, bool reduceMotion);
    RingFrame frame(double now, double wallSeconds, bool reduceMotion) const;
    bool isMoving(double now) const;

private:
    AnimatedValue m_fraction;
    AnimatedColor m_color;
    AnimatedValue m_scale;
    AnimatedValue m_spin;
    bool m_refreshing;
    QString m_label;
    QString m_previousLabel;
    AnimatedValue m_labelProgress{1};
};

// A ring with its label underneath, as the notch shows one per provider.
struct ProviderCell {
    ProviderSnapshot snapshot;
    std::optional<ActivitySummary> activity;
    bool isRefreshing = false;

    ProviderRing ring() const { return ProviderRing::from(snapshot, activity, isRefreshing); }
};

// The same ring built from a snapshot, never refreshing, drawn at any size
// (the menu-bar panel's tiles use it at 40 px).
struct SmallRing {
    ProviderSnapshot snapshot;
    std::optional<ActivitySummary> activity;
    double size = 40;

    ProviderRing ring() const { return ProviderRing::from(snapshot, activity, false); }
    // Draws the ring into the size × size square at topLeft; motion as in RingFrame.
    void paint(QPainter& painter, QPointF topLeft, const RingFrame& frame) const;
};

namespace ProviderRingPainter {
// The ring in a 44 × 44 frame whose top left is origin.
void paintRing(QPainter& painter, QPointF origin, const ProviderRing& ring, const RingFrame& frame);
// The small ring: the 44 px ring scaled into a size × size square.
void paintSmallRing(QPainter& painter, const QRectF& square, const ProviderRing& ring, const RingFrame& frame);

// The label under a ring: "—" without windows, else the ring text.
QString cellLabel(const ProviderSnapshot& snapshot);
// The cell's size: the ring's width or the label's, and the label line below.
QSizeF cellSize(const ProviderSnapshot& snapshot);
// Ring and label, centred horizontally in a cell whose top centre is topCentre.
void paintCell(QPainter& painter, QPointF topCentre, const ProviderSnapshot& snapshot, const ProviderRing& ring,
               const RingFrame& frame, double labelOpacity = 1);
} // namespace ProviderRingPainter
