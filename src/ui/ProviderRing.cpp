#include "ui/ProviderRing.h"

#include "ui/Palette.h"
#include "ui/NotchFont.h"
#include "ui/NotchLayout.h"
#include "ui/ProviderGlyphView.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

using NotchLayout::k;

void ProviderGlyphPainter::paint(QPainter& painter, ProviderGlyph glyph, const QRectF& square, const QColor& color)
{
    paintProviderGlyph(painter, square, glyph, color);
}

ProviderRing ProviderRing::from(const ProviderSnapshot& snapshot, std::optional<ActivitySummary> activity,
                                bool isRefreshing)
{
    ProviderRing ring;
    if (!snapshot.windows.isEmpty()) {
        if (const auto headline = snapshot.headline())
            ring.usedFraction = headline->usedFraction;
    }
    ring.glyph = snapshot.glyph;
    // A reading shown beside a sign-in hint is an old one.
    ring.isStale = snapshot.status.kind == ProviderStatus::Kind::Stale
        || snapshot.status.kind == ProviderStatus::Kind::NeedsAuth || snapshot.windows.isEmpty();
    ring.isBlocked = snapshot.block.has_value();
    ring.activity = std::move(activity);
    ring.isRefreshing = isRefreshing;
    return ring;
}

std::optional<UsageBand> ProviderRing::band() const
{
    if (!usedFraction)
        return std::nullopt;
    return usageBand(*usedFraction, isBlocked);
}

QColor ProviderRing::arcColor() const
{
    const double f = usedFraction.value_or(0);
    if (isBlocked)
        return Palette::orange();
    if (f < 0.5)
        return Palette::green();
    if (f < 0.7)
        return Palette::yellow();
    return Palette::orange();
}

double ProviderRing::clampedFraction() const
{
    return std::clamp(usedFraction.value_or(0), 0.0, 1.0);
}

double ProviderRing::glyphOpacity() const
{
    return isBlocked || (usedFraction && *usedFraction >= 1) ? 0.35 : 1.0;
}

bool ProviderRing::showsActivity() const
{
    return activity && activity->state != ActivitySummary::State::Idle;
}

bool ProviderRing::isLooping(bool reduceMotion) const
{
    return showsActivity() && !reduceMotion;
}

RingFrame RingFrame::at(const ProviderRing& ring, double wallSeconds, bool reduceMotion)
{
    return {ring.clampedFraction(), ring.arcColor(), ring.isRefreshing ? 0.93 : 1.0, 0, wallSeconds, reduceMotion};
}

RingMotion::RingMotion(const ProviderRing& ring)
    : m_fraction(ring.clampedFraction()), m_color(ring.arcColor()), m_scale(ring.isRefreshing ? 0.93 : 1.0),
      m_refreshing(ring.isRefreshing)
{
}

void RingMotion::update(const ProviderRing& ring, double now, bool reduceMotion)
{
    // The fraction and colour springs stay with Reduce Motion: they show a change of state.
    if (ring.clampedFraction() != m_fraction.target())
        m_fraction.animateTo(ring.clampedFraction(), NotchAnimation::ring(), now);
    m_color.animateTo(ring.arcColor(), NotchAnimation::ring(), now);
    if (ring.isRefreshing != m_refreshing) {
        m_scale.animateTo(ring.isRefreshing ? 0.93 : 1.0, AnimationCurve::spring(0.3, 0.62), now);
        if (ring.isRefreshing && !reduceMotion)
            m_spin.animateTo(m_spin.target() + 360, AnimationCurve::timing(0.95, 0.32, 0, 0.14, 1), now);
        m_refreshing = ring.isRefreshing;
    }
}

void RingMotion::updateLabel(const QString& label, double now, bool reduceMotion)
{
    if (label == m_label)
        return;
    if (m_label.isNull() || reduceMotion) {
        m_label = label;
        m_labelProgress.setValue(1);
        return;
    }
    m_previousLabel = m_label;
    m_label = label;
    m_labelProgress.setValue(0);
    m_labelProgress.animateTo(1, NotchAnimation::ring(), now);
}

RingFrame RingMotion::frame(double now, double wallSeconds, bool reduceMotion) const
{
    const double label = m_labelProgress.value(now);
    return {std::clamp(m_fraction.value(now), 0.0, 1.0), m_color.value(now), m_scale.value(now), m_spin.value(now),
            wallSeconds, reduceMotion, label < 1 ? m_previousLabel : QString(), label};
}

bool RingMotion::isMoving(double now) const
{
    return m_fraction.isMoving(now) || m_color.isMoving(now) || m_scale.isMoving(now) || m_spin.isMoving(now)
           || m_labelProgress.isMoving(now);
}

namespace ProviderRingPainter {
namespace {

constexpr double kTrackWidth = 5.829059829059829;
constexpr double kArcInset = 2.9145299145299144;
constexpr double kArcWidth = 3.0085470085470085;
constexpr double kGlyphSize = 17.299145299145298;
constexpr double kActivityInset = 8.461538461538462;
constexpr double kActivityWidth = 2.068376068376068;
constexpr double kCellSpacing = 10.116239316239316;

double easeInOut(double t)
{
    return NotchAnimation::progress(AnimationCurve::easeInOut(1), t);
}

void paintActivity(QPainter& painter, const QRectF& frame44, const ActivitySummary& summary, const RingFrame& frame)
{
    const QRectF circle = frame44.adjusted(kActivityInset, kActivityInset, -kActivityInset, -kActivityInset);
    painter.save();
    if (summary.state == ActivitySummary::State::Working) {
        // A quarter arc from three o'clock, circling once every 1.1 s.
        QPen pen(Palette::white(), kActivityWidth, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        if (!frame.reduceMotion) {
            const double turn = (frame.wallSeconds / 1.1 - std::floor(frame.wallSeconds / 1.1)) * 360;
            painter.translate(frame44.center());
            painter.rotate(turn);
            painter.translate(-frame44.center());
        }
        painter.drawArc(circle, 0, -90 * 16);
    } else if (summary.state == ActivitySummary::State::Waiting) {
        // A yellow ring breathing between full and 0.3 opacity, 0.9 s each way.
        double opacity = 1;
        if (!frame.reduceMotion) {
            const double p = std::fmod(frame.wallSeconds, 1.8) / 0.9;
            opacity = 1 - 0.7 * easeInOut(p < 1 ? p : 2 - p);
        }
        painter.setOpacity(painter.opacity() * opacity);
        painter.setPen(QPen(Palette::yellow(), kActivityWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(circle);
    }
    painter.restore();
}

} // namespace

void paintRing(QPainter& painter, QPointF origin, const ProviderRing& ring, const RingFrame& frame)
{
    const QRectF frame44(origin, QSizeF(NotchLayout::ringFrame, NotchLayout::ringFrame));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame44.center());
    painter.scale(frame.scale, frame.scale);
    painter.translate(-frame44.center());

    // The ring proper, dimmed as one group when stale.
    painter.save();
    painter.setOpacity(painter.opacity() * (ring.isStale ? 0.45 : 1.0));
    painter.setBrush(Qt::NoBrush);
    const double t = kTrackWidth / 2;
    painter.setPen(QPen(Palette::grey48(), kTrackWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(frame44.adjusted(t, t, -t, -t));
    if (ring.usedFraction && frame.fraction > 0) {
        const QRectF arc = frame44.adjusted(kArcInset, kArcInset, -kArcInset, -kArcInset);
        painter.save();
        painter.translate(frame44.center());
        painter.rotate(frame.spin);
        painter.translate(-frame44.center());
        painter.setPen(QPen(frame.arcColor, kArcWidth, Qt::SolidLine, Qt::RoundCap));
        if (frame.fraction >= 1)
            painter.drawEllipse(arc);
        else
            painter.drawArc(arc, 90 * 16, -int(std::lround(frame.fraction * 360 * 16)));
        painter.restore();
    }
    painter.save();
    painter.setOpacity(painter.opacity() * ring.glyphOpacity());
    const QRectF glyph(frame44.center() - QPointF(kGlyphSize / 2, kGlyphSize / 2), QSizeF(kGlyphSize, kGlyphSize));
    ProviderGlyphPainter::paint(painter, ring.glyph, glyph, Palette::white());
    painter.restore();
    painter.restore();

    // The activity arc stands outside the dimmed group.
    if (ring.showsActivity())
        paintActivity(painter, frame44, *ring.activity, frame);
    painter.restore();
}

void paintSmallRing(QPainter& painter, const QRectF& square, const ProviderRing& ring, const RingFrame& frame)
{
    painter.save();
    painter.translate(square.topLeft());
    painter.scale(square.width() / NotchLayout::ringFrame, square.height() / NotchLayout::ringFrame);
    ProviderRing small = ring;
    small.isRefreshing = false;
    RingFrame still = frame;
    still.scale = 1;
    paintRing(painter, QPointF(0, 0), small, still);
    painter.restore();
}

QString cellLabel(const ProviderSnapshot& snapshot)
{
    return snapshot.windows.isEmpty() ? QStringLiteral("—") : snapshot.ringText();
}

QSizeF cellSize(const ProviderSnapshot& snapshot)
{
    const QFontMetricsF metrics(NotchFont::label(), NotchLayout::measuringDevice());
    const double width = std::max(NotchLayout::ringFrame, metrics.horizontalAdvance(cellLabel(snapshot)));
    return {width, NotchLayout::labelLineHeight() + NotchLayout::ringFrame + kCellSpacing};
}

void paintCell(QPainter& painter, QPointF topCentre, const ProviderSnapshot& snapshot, const ProviderRing& ring,
               const RingFrame& frame, double labelOpacity)
{
    paintRing(painter, topCentre - QPointF(NotchLayout::ringFrame / 2, 0), ring, frame);
    const QFontMetricsF metrics(NotchFont::label(), NotchLayout::measuringDevice());
    const double lineHeight = NotchLayout::labelLineHeight();
    const double top = topCentre.y() + NotchLayout::ringFrame + kCellSpacing;
    const auto draw = [&](const QString& text, double shift, double opacity) {
        const double width = metrics.horizontalAdvance(text) + 4;
        painter.save();
        painter.setOpacity(painter.opacity() * labelOpacity * std::clamp(opacity, 0.0, 1.0));
        painter.setFont(NotchFont::label());
        painter.setPen(Palette::white());
        painter.drawText(QRectF(topCentre.x() - width / 2, top + shift, width, lineHeight),
                         Qt::AlignCenter | Qt::TextSingleLine, text);
        painter.restore();
    };
    // A changed label rolls: the old text leaves upwards as the new one comes up from below.
    const double p = frame.labelProgress;
    if (p < 1 && !frame.previousLabel.isNull())
        draw(frame.previousLabel, -p * lineHeight / 2, 1 - p);
    draw(cellLabel(snapshot), (1 - p) * lineHeight / 2, p);
}

} // namespace ProviderRingPainter

void SmallRing::paint(QPainter& painter, QPointF topLeft, const RingFrame& frame) const
{
    ProviderRingPainter::paintSmallRing(painter, QRectF(topLeft, QSizeF(size, size)), ring(), frame);
}
