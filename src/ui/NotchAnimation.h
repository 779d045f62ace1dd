#pragma once

// Animation curves and the animated values that follow them. A spring is a
// damped oscillator of a given response (its undamped period) and damping
// fraction; a timing curve is a cubic Bézier over a duration. Times are in
// seconds on any monotonic clock.

#include <QColor>

struct AnimationCurve {
    enum class Kind { None, Spring, Timing };

    Kind kind = Kind::None;
    double response = 0;  // Spring: seconds
    double damping = 1;   // Spring: fraction of critical damping
    double duration = 0;  // Timing: seconds
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;  // Timing: Bézier control points
    double delay = 0;

    static AnimationCurve none() { return {}; }
    static AnimationCurve spring(double response, double damping);
    static AnimationCurve timing(double duration, double x1, double y1, double x2, double y2);
    static AnimationCurve linear(double duration) { return timing(duration, 0, 0, 1, 1); }
    static AnimationCurve easeIn(double duration) { return timing(duration, 0.42, 0, 1, 1); }
    static AnimationCurve easeInOut(double duration) { return timing(duration, 0.42, 0, 0.58, 1); }

    AnimationCurve delayed(double seconds) const;
    bool isNone() const { return kind == Kind::None; }
};

// The six curves the notch and the panels anchored at it share.
namespace NotchAnimation {
// Expanding and folding, moments, pinning, docking, new readings.
const AnimationCurve& spring();
// The staggered reveal of the rings and badges.
const AnimationCurve& reveal();
// The layout when the hovered ring changes.
const AnimationCurve& hover();
// Fades: moments, the rings and badges for a moment, cards, drag feedback.
const AnimationCurve& fade();
// A ring's reading and label changing.
const AnimationCurve& ring();
// The badges hiding when the notch folds.
const AnimationCurve& conceal();

// Progress (0 at the start, 1 at rest, a spring may overshoot) of a curve
// moving from rest, t seconds after its delay.
double progress(const AnimationCurve& curve, double t);
} // namespace NotchAnimation

// One animated number. animateTo starts a transition from the value shown at
// that moment (a spring keeps its velocity); the value is read at any time.
class AnimatedValue {
public:
    explicit AnimatedValue(double initial = 0);

    void animateTo(double target, const AnimationCurve& curve, double now);
    void setValue(double value);

    double value(double now) const;
    double velocity(double now) const;
    double target() const { return m_to; }
    // True until the transition has come to rest (its delay included).
    bool isMoving(double now) const { return now < m_end; }

private:
    double m_from = 0;
    double m_to = 0;
    double m_velocity = 0;
    double m_start = 0;
    double m_end = 0;
    AnimationCurve m_curve;
};

// A colour that cross-fades from the old colour to the new one.
class AnimatedColor {
public:
    explicit AnimatedColor(QColor initial = {});
    void animateTo(const QColor& target, const AnimationCurve& curve, double now);
    QColor value(double now) const;
    QColor target() const { return m_to; }
    bool isMoving(double now) const { return m_progress.isMoving(now); }

private:
    QColor m_from;
    QColor m_to;
    AnimatedValue m_progress{1};
};
