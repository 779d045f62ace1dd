#pragma once

// One number of a panel's look that moves along an animation curve (a spring or a timing
// curve): the card's scale, the tail's presence, the border, the toast. It runs in Qt's
// animation framework, so it ticks with the other animations, and a test can put it at
// any moment with setCurrentTime. A new target starts from the value shown at that
// moment (a spring keeps its speed); with no curve the value jumps.

#include "ui/NotchAnimation.h"

#include <QAbstractAnimation>

class PanelMotion : public QAbstractAnimation {
    Q_OBJECT
public:
    explicit PanelMotion(double initial = 0, QObject* parent = nullptr);

    // Moves to target along curve (none: at once).
    void animateTo(double target, const AnimationCurve& curve);
    // Jumps to value and stops.
    void setValue(double value);

    double value() const { return m_value.value(now()); }
    double target() const { return m_value.target(); }
    bool isMoving() const { return state() == QAbstractAnimation::Running; }

    // Runs until the value comes to rest.
    int duration() const override { return -1; }

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void updateCurrentTime(int currentTime) override;

private:
    double now() const;

    AnimatedValue m_value;
    // Seconds of the value's timeline at the start of the running animation.
    double m_base = 0;
};
