#pragma once

// What a tailed panel's root view shows of its window's state: whether the content is
// presented, the notch's edge, whether a drag the panel would take is over it, and the
// tail. The panel's controller is the only writer; a write may carry the curve the view
// animates the change with.

#include "ui/NotchAnimation.h"
#include "ui/NotchEdge.h"
#include "ui/TailedPlacement.h"

#include <QObject>

#include <optional>

class WorkspaceAppearance : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceAppearance(QObject* parent = nullptr) : QObject(parent) {}

    bool isShown() const { return m_shown; }
    NotchEdge edge() const { return m_edge; }
    bool isDropTarget() const { return m_dropTarget; }
    const std::optional<PanelTail>& tail() const { return m_tail; }

    void setShown(bool shown, const AnimationCurve& curve = AnimationCurve::none());
    void setEdge(NotchEdge edge);
    void setDropTarget(bool on);
    void setTail(const std::optional<PanelTail>& tail, const AnimationCurve& curve = AnimationCurve::none());

    // The curve of the latest write of each animated value.
    const AnimationCurve& shownCurve() const { return m_shownCurve; }
    const AnimationCurve& tailCurve() const { return m_tailCurve; }

Q_SIGNALS:
    void shownChanged(bool shown);
    void edgeChanged();
    void dropTargetChanged(bool on);
    void tailChanged();

private:
    bool m_shown = false;
    NotchEdge m_edge = NotchEdge::Right;
    bool m_dropTarget = false;
    std::optional<PanelTail> m_tail;
    AnimationCurve m_shownCurve;
    AnimationCurve m_tailCurve;
};
