#include "workspace/WorkspaceAppearance.h"

void WorkspaceAppearance::setShown(bool shown, const AnimationCurve& curve)
{
    m_shownCurve = curve;
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged(shown);
}

void WorkspaceAppearance::setEdge(NotchEdge edge)
{
    if (edge == m_edge)
        return;
    m_edge = edge;
    Q_EMIT edgeChanged();
}

void WorkspaceAppearance::setDropTarget(bool on)
{
    if (on == m_dropTarget)
        return;
    m_dropTarget = on;
    Q_EMIT dropTargetChanged(on);
}

void WorkspaceAppearance::setTail(const std::optional<PanelTail>& tail, const AnimationCurve& curve)
{
    m_tailCurve = curve;
    if (tail == m_tail)
        return;
    m_tail = tail;
    Q_EMIT tailChanged();
}

#include "moc_WorkspaceAppearance.cpp"
