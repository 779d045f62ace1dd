#include "ui/NotchAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

AnimationCurve AnimationCurve::spring(double response, double damping)
{
    AnimationCurve curve;
    curve.kind = Kind::Spring;
    curve.response = response;
    curve.damping = damping;
    return curve;
}

AnimationCurve AnimationCurve::timing(double duration, double x1, double y1, double x2, double y2)
{
    AnimationCurve curve;
    curve.kind = Kind::Timing;
    curve.duration = duration;
    curve.x1 = x1;
    curve.y1 = y1;
    curve.x2 = x2;
    curve.y2 = y2;
    return curve;
}

AnimationCurve AnimationCurve::delayed(double seconds) const
{
    AnimationCurve curve = *this;
    curve.delay = seconds;
    return curve;
}

namespace {

// Displacement from the target and its velocity, t seconds into a spring
// that started at displacement x0 with velocity v0.
struct SpringState {
    double x;
    double v;
};

SpringState springAt(const AnimationCurve& c, double x0, double v0, double t)
{
    const double w0 = 2 * std::numbers::pi / std::max(c.response, 1e-6);
    const double z = c.damping;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        const double b = (v0 + z * w0 * x0) / wd;
        const double e = std::exp(-z * w0 * t);
        const double cs = std::cos(wd * t), sn = std::sin(wd * t);
        const double x = e * (x0 * cs + b * sn);
        const double v = e * (-z * w0 * (x0 * cs + b * sn) + (-x0 * wd * sn + b * wd * cs));
        return {x, v};
    }
    if (z == 1) {
        const double e = std::exp(-w0 * t);
        const double b = v0 + w0 * x0;
        return {e * (x0 + b * t), e * (b - w0 * (x0 + b * t))};
    }
    const double s = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - s), r2 = -w0 * (z + s);
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return {c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t), c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t)};
}

// Seconds until a spring from (x0, v0) stays within eps of rest.
double springSettleTime(const AnimationCurve& c, double x0, double v0, double eps)
{
    const double w0 = 2 * std::numbers::pi / std::max(c.response, 1e-6);
    const double z = std::min(c.damping, 1.0);
    const double amplitude = std::abs(x0) + std::abs(v0) / w0 * 2;
    if (amplitude <= eps)
        return 0;
    // The envelope decays as exp(-z w0 t); the extra factor covers the
    // polynomial term of a critically damped spring.
    return std::log(amplitude / eps) / (z * w0) * (c.damping >= 1 ? 1.5 : 1.0);
}

double bezier(double a1, double a2, double t)
{
    const double u = 1 - t;
    return 3 * u * u * t * a1 + 3 * u * t * t * a2 + t * t * t;
}

double timingAt(const AnimationCurve& c, double fraction)
{
    if (fraction <= 0)
        return 0;
    if (fraction >= 1)
        return 1;
    double lo = 0, hi = 1, t = fraction;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (bezier(c.x1, c.x2, t) < fraction)
            lo = t;
        else
            hi = t;
    }
    return bezier(c.y1, c.y2, t);
}

} // namespace

namespace NotchAnimation {

const AnimationCurve& spring()
{
    static const AnimationCurve curve = AnimationCurve::spring(0.42, 0.78);
    return curve;
}

const AnimationCurve& reveal()
{
    static const AnimationCurve curve = AnimationCurve::spring(0.36, 0.82);
    return curve;
}

const AnimationCurve& hover()
{
    static const AnimationCurve curve = AnimationCurve::spring(0.5, 0.86);
    return curve;
}

const AnimationCurve& fade()
{
    static const AnimationCurve curve = AnimationCurve::easeInOut(0.16);
    return curve;
}

const AnimationCurve& ring()
{
    static const AnimationCurve curve = AnimationCurve::spring(0.9, 0.9);
    return curve;
}

const AnimationCurve& conceal()
{
    static const AnimationCurve curve = AnimationCurve::easeIn(0.2);
    return curve;
}

double progress(const AnimationCurve& curve, double t)
{
    switch (curve.kind) {
    case AnimationCurve::Kind::None: return 1;
    case AnimationCurve::Kind::Spring: return t <= 0 ? 0 : 1 - springAt(curve, 1, 0, t).x;
    case AnimationCurve::Kind::Timing: return curve.duration <= 0 ? 1 : timingAt(curve, t / curve.duration);
    }
    return 1;
}

} // namespace NotchAnimation

AnimatedValue::AnimatedValue(double initial) : m_from(initial), m_to(initial) {}

void AnimatedValue::setValue(double value)
{
    m_from = m_to = value;
    m_velocity = 0;
    m_curve = AnimationCurve::none();
    m_end = 0;
}

void AnimatedValue::animateTo(double target, const AnimationCurve& curve, double now)
{
    if (curve.isNone()) {
        setValue(target);
        return;
    }
    const double current = value(now);
    const double velocity = this->velocity(now);
    m_from = current;
    m_to = target;
    m_velocity = curve.kind == AnimationCurve::Kind::Spring ? velocity : 0;
    m_start = now;
    m_curve = curve;
    const double span = std::abs(target - current);
    if (span < 1e-9 && std::abs(m_velocity) < 1e-9) {
        setValue(target);
        return;
    }
    if (curve.kind == AnimationCurve::Kind::Spring) {
        const double eps = std::max(span * 1e-3, 1e-4);
        m_end = now + curve.delay + springSettleTime(curve, current - target, m_velocity, eps);
    } else {
        m_end = now + curve.delay + curve.duration;
    }
}

double AnimatedValue::value(double now) const
{
    if (now >= m_end || m_curve.isNone())
        return m_to;
    const double t = now - m_start - m_curve.delay;
    if (t <= 0)
        return m_from;
    if (m_curve.kind == AnimationCurve::Kind::Spring)
        return m_to + springAt(m_curve, m_from - m_to, m_velocity, t).x;
    return m_from + (m_to - m_from) * NotchAnimation::progress(m_curve, t);
}

double AnimatedValue::velocity(double now) const
{
    if (now >= m_end || m_curve.kind != AnimationCurve::Kind::Spring)
        return 0;
    const double t = now - m_start - m_curve.delay;
    if (t <= 0)
        return 0;
    return springAt(m_curve, m_from - m_to, m_velocity, t).v;
}

AnimatedColor::AnimatedColor(QColor initial) : m_from(initial), m_to(initial) {}

void AnimatedColor::animateTo(const QColor& target, const AnimationCurve& curve, double now)
{
    if (target == m_to)
        return;
    m_from = value(now);
    m_to = target;
    m_progress.setValue(0);
    m_progress.animateTo(1, curve, now);
}

QColor AnimatedColor::value(double now) const
{
    const double p = std::clamp(m_progress.value(now), 0.0, 1.0);
    if (p >= 1)
        return m_to;
    const auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return QColor::fromRgbF(float(mix(m_from.redF(), m_to.redF())), float(mix(m_from.greenF(), m_to.greenF())),
                            float(mix(m_from.blueF(), m_to.blueF())), float(mix(m_from.alphaF(), m_to.alphaF())));
}
