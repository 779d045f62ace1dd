#include "workspace/PanelMotion.h"

PanelMotion::PanelMotion(double initial, QObject* parent)
    : QAbstractAnimation(parent), m_value(initial)
{
}

double PanelMotion::now() const
{
    return state() == QAbstractAnimation::Stopped ? m_base : m_base + currentTime() / 1000.0;
}

void PanelMotion::animateTo(double target, const AnimationCurve& curve)
{
    if (curve.isNone()) {
        setValue(target);
        return;
    }
    const double at = now();
    stop();
    m_base = at;
    m_value.animateTo(target, curve, at);
    start();
}

void PanelMotion::setValue(double value)
{
    const double at = now();
    stop();
    m_base = at;
    const double before = m_value.value(at);
    m_value.setValue(value);
    if (before != value)
        Q_EMIT valueChanged(value);
}

void PanelMotion::updateCurrentTime(int currentTime)
{
    const double at = m_base + currentTime / 1000.0;
    // At rest it stops first, so whoever hears the last value sees it has stopped.
    if (!m_value.isMoving(at)) {
        m_base = at;
        stop();
    }
    Q_EMIT valueChanged(m_value.value(at));
}

#include "moc_PanelMotion.cpp"
