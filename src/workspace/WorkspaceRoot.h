#pragma once

// The card of a tailed panel: the black surface with its rounded border (green and 2
// wide while a drag the panel would take is over it), the tail in the strip reserved
// for it on the side facing the notch, and the show and hide scale. The body view
// fills the card. A tail taken away fades while its strip closes.

#include "ui/NotchAnimation.h"
#include "ui/NotchEdge.h"
#include "ui/TailedPlacement.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class PanelMotion;
class WorkspaceAppearance;
namespace platform {
class DesktopSettings;
}

// The rectangle scaled by s about the middle of the side the notch sits on (bounds is
// the whole panel).
QRectF scaledTowardEdge(const QRectF& rect, const QRectF& bounds, NotchEdge edge, double s);

class WorkspaceRoot : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 726.0 / 39.0;
    static constexpr double tailWidth = 1276.0 / 39.0;
    static constexpr double hiddenScale = 0.94;

    // desktop: reduced motion; turned on while the card moves, the card comes to rest at once.
    WorkspaceRoot(WorkspaceAppearance* appearance, QWidget* body, platform::DesktopSettings& desktop,
                  QWidget* parent = nullptr);

    QWidget* body() const { return m_body; }
    // The card without the tail's strip, at scale 1.
    QRectF cardRect() const;
    // Where the tail is drawn; empty without a tail.
    QRectF tailRect() const;
    double scale() const;
    // How much of the tail shows: 1 with a tail, 0 without, between while it goes.
    double tailPresence() const;
    // The border as drawn now: colour and width.
    QColor borderColor() const;
    double borderWidth() const;
    bool isAnimating() const;

    // The running transitions, for tests that put them at a moment.
    PanelMotion& scaleMotion() const { return *m_scale; }
    PanelMotion& tailMotion() const { return *m_tail; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followTail();
    AnimationCurve motion(const AnimationCurve& curve) const;
    void settle();
    void changed();
    void layoutBody();
    NotchEdge edge() const;
    QRectF scaledCard() const;

    QPointer<WorkspaceAppearance> m_appearance;
    platform::DesktopSettings& m_desktop;
    QWidget* m_body;
    PanelMotion* m_scale;
    PanelMotion* m_drop;
    PanelMotion* m_tail;
    // The tail drawn: the appearance's, or the one going away.
    std::optional<PanelTail> m_shownTail;
};
