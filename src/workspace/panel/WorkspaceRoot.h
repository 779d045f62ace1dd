#pragma once

// The card of a tailed panel: the black surface with its rounded border (green and 2
// wide while a drag the panel would take is over it), the tail in the strip reserved
// for it on the side facing the notch, and the show and hide scale. The body view
// fills the card.

#include "notch/NotchAnimation.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class WorkspaceAppearance;

class WorkspaceRoot : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 726.0 / 39.0;
    static constexpr double tailWidth = 1276.0 / 39.0;
    static constexpr double hiddenScale = 0.94;

    WorkspaceRoot(WorkspaceAppearance* appearance, QWidget* body, QWidget* parent = nullptr);

    QWidget* body() const { return m_body; }
    // The card without the tail's strip, at rest (scale 1).
    QRectF cardRect() const;
    // Where the tail is drawn; empty without a tail.
    QRectF tailRect() const;
    double scale() const;
    // The border as drawn now: colour and width.
    QColor borderColor() const;
    double borderWidth() const;
    bool isAnimating() const { return m_tick.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double now() const;
    void startTicking();
    void tick();
    void layoutBody();
    QRectF scaledCard() const;

    QPointer<WorkspaceAppearance> m_appearance;
    QWidget* m_body;
    AnimatedValue m_scale;
    AnimatedValue m_drop;
    QElapsedTimer m_clock;
    QTimer m_tick;
};
