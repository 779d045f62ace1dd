#pragma once

// Two small drawings that recur across the interface: the status ring of one
// agent session, and the app's brand mark (a glyph in an open ring, with an
// orbiting arc while agents work); and the test that sets the mark moving.

#include "usage/AgentSession.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace platform {
class Clock;
class DesktopSettings;
}

// Seconds since 1 January 2001 UTC: looping motions that must agree across
// views are computed from it, not from when a view appeared.
double wallClockSeconds(const QDateTime& time);

namespace StatusRing {
// The side of the ring's square frame (6.8k).
double frameSize();
// idle: a full circle; waiting: the right half; busy: a three-quarter circle
// that turns once every 1.4 s of wall-clock time (still with Reduce Motion).
void paint(QPainter& painter, const QRectF& frame, AgentSession::State state, const QColor& color, bool reduceMotion,
           double wallSeconds);
// Whether the ring moves over time.
bool isMoving(AgentSession::State state, bool reduceMotion);
// The busy ring's rotation in degrees at a wall-clock time.
double busyRotation(double wallSeconds);
} // namespace StatusRing

namespace TallyvaneBrandMark {
// The mark's paths on a 100 × 100 design grid, y down.
QPainterPath glyphPath();
QPainterPath ringPath();
QPainterPath arcPath(double startDegrees, double endDegrees, double radius);
// The orbit arc's phase in degrees: one clockwise turn every 1.1 s; 0 with Reduce Motion.
double phase(double wallSeconds, bool reduceMotion);
// The mark scaled into rect (a non-square rect stretches it).
void paint(QPainter& painter, const QRectF& rect, const QColor& markColor, const QColor& arcColor, bool working,
           double phase);
} // namespace TallyvaneBrandMark

// Draws the mark in black, for an 18 × 18 template image whose origin is at
// the top left; false when there is no active painter.
bool drawBrandMark(QPainter* painter, bool working, double phase);

// True as soon as a session list whose key is one of the ids holds a busy
// session; sessions without a matching id do not count.
bool anyAgentWorking(const QHash<QString, QList<AgentSession>>& sessions, const QSet<QString>& providerIDs);

// The brand mark as a widget: green, with a white orbit arc while working.
// It redraws at most 30 times a second and only while the arc moves.
class TallyvaneBrandMarkView : public QWidget {
    Q_OBJECT
public:
    // A still mark (window headers): its arc, when shown, never turns.
    explicit TallyvaneBrandMarkView(QWidget* parent = nullptr);
    // A mark whose arc follows the wall clock while working, unless the desktop
    // reduces motion (followed while the mark shows).
    TallyvaneBrandMarkView(const platform::Clock& clock, platform::DesktopSettings& desktop, QWidget* parent = nullptr);

    void setWorking(bool working);
    bool isWorking() const { return m_working; }
    bool isTicking() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTimer();
    bool reduceMotion() const;

    bool m_working = false;
    const platform::Clock* m_clock = nullptr;
    platform::DesktopSettings* m_desktop = nullptr;
    QTimer m_timer;
};
