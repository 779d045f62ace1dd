#include "platform/testing/RecordingOverlayWindows.h"

namespace platform {

void RecordingOverlayWindows::prepare(QWindow*)
{
    ++prepareCount;
}

void RecordingOverlayWindows::setInputRegion(QWindow* window, const QList<QRect>& rects)
{
    inputRegions.insert(window, rects);
}

void RecordingOverlayWindows::setVisibleRegion(QWindow* window, const std::optional<QRegion>& region)
{
    visibleRegions.insert(window, region);
}

void RecordingOverlayWindows::setCompositing(bool on)
{
    if (on == m_compositing)
        return;
    m_compositing = on;
    Q_EMIT compositingChanged(on);
}

void RecordingOverlayWindows::raise(QWindow*)
{
    ++raiseCount;
}

} // namespace platform
