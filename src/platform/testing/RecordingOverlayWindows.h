#pragma once

#include "platform/OverlayWindows.h"

namespace platform {

// Records what was asked and answers what a test sets.
class RecordingOverlayWindows : public OverlayWindows {
public:
    void prepare(QWindow* window) override;
    void setInputRegion(QWindow* window, const QList<QRect>& rects) override;
    void setVisibleRegion(QWindow* window, const std::optional<QRegion>& region) override;
    void raise(QWindow* window) override;
    void setTaskbarEntry(QWindow* window, bool listed) override { taskbarEntries.insert(window, listed); }
    bool isCompositing() const override { return m_compositing; }
    std::optional<QRect> activeWindowFrame() const override { return activeFrame; }

    // A compositor starts (on) or stops (off); told as the desktop's would be, when it changes.
    void setCompositing(bool on);

    std::optional<QRect> activeFrame;

    int prepareCount = 0;
    int raiseCount = 0;
    QHash<const QWindow*, QList<QRect>> inputRegions;
    QHash<const QWindow*, std::optional<QRegion>> visibleRegions;
    QHash<const QWindow*, bool> taskbarEntries;

private:
    bool m_compositing = true;
};

} // namespace platform
