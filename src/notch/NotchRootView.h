#pragma once

// The one view the notch panel hosts. From the view model alone it draws,
// back to front: the notch body (a black outline hugging the screen edge)
// with the ring strip or the moment inside it, the settings orb and the
// shelf badge beyond the strip's ends, and the card of the hovered ring. It
// takes no pointer events of its own: the panel resolves them from the same
// geometry. Animations tick at the display rate only while something moves;
// an idle notch never repaints.

#include "ui/NotchAnimation.h"
#include "notch/NotchRootMotion.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

class NotchViewModel;
namespace platform {
class Clock;
class DesktopSettings;
class TimerHandle;
class TimerSource;
}

class NotchRootView : public QWidget {
    Q_OBJECT
public:
    // clock: the time animations and looping motions follow; timers: the frames asked for
    // while something moves; desktop: whether motion is reduced, followed while the view runs.
    NotchRootView(NotchViewModel* model, const platform::Clock& clock, platform::TimerSource& timers,
                  platform::DesktopSettings& desktop, QWidget* parent = nullptr);
    ~NotchRootView() override;

    // Along offset of the first ring cell inside the notch body.
    double ringStart() const;
    // The badges' curve: the delayed reveal while expanded, else the conceal.
    AnimationCurve badgeAnimation() const { return m_motion.badgeAnimation(); }
    // Centre of ring index's card, in panel coordinates.
    QPointF cardPosition(int index) const;

    // Reduce Motion as the desktop says now.
    bool reduceMotion() const;

    // How far ring index has come out of the edge at this moment (0 hidden, 1 shown).
    double ringReveal(int index) const;

    // Draws the whole view as it shows at this moment, into any painter
    // (the panel's own paint, or an offscreen image).
    void render(QPainter& painter);
    // True while frames are being requested (something moves or loops).
    bool isTicking() const { return bool(m_ticker); }
    // The time between two frames: one display refresh.
    std::chrono::milliseconds frameInterval() const { return m_frameInterval; }
    // The widths the moments shown and fading out lay their text out in, oldest first (tests).
    QList<double> momentWidths() const;
    // Paint events handled so far (tests check that an idle notch is quiet).
    int paintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void modelChanged();
    void tick();
    void scheduleFrames();
    double animationNow() const;
    double wallSeconds() const;
    QSizeF panelSize() const;

    void paintBody(QPainter& painter, double now);
    void paintStrip(QPainter& painter, double now, double bodyStart);
    void paintMoments(QPainter& painter, double now, QPointF bodyCentre);
    void paintBadges(QPainter& painter, double now);
    void paintCard(QPainter& painter, double now);

    QPointer<NotchViewModel> m_model;
    const platform::Clock& m_clock;
    platform::TimerSource& m_timers;
    platform::DesktopSettings& m_desktop;
    NotchRootMotion m_motion;
    std::chrono::milliseconds m_frameInterval;
    std::unique_ptr<platform::TimerHandle> m_ticker;
    int m_paintCount = 0;
};
