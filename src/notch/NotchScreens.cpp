#include "notch/NotchScreens.h"

#include "notch/NotchViewModel.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

int roundAway(double value)
{
    return int(std::round(value));  // std::round takes halves away from zero
}

} // namespace

QScreen* preferredScreen(const QList<QScreen*>& screens, const std::optional<QRect>& activeWindowFrame)
{
    if (activeWindowFrame) {
        const QPoint centre = activeWindowFrame->center();
        for (QScreen* screen : screens)
            if (screen && screen->geometry().contains(centre))
                return screen;
    }
    return screens.isEmpty() ? nullptr : screens.first();
}

std::optional<HardwareNotch> hardwareNotch(const QScreen*)
{
    return std::nullopt;
}

QRect panelFrame(const QRect& screenFrame, const QRect& usableFrame, bool hasHardwareNotch, NotchEdge edge,
                 QSizeF size, double overshoot)
{
    const int w = int(std::ceil(size.width()));
    const int h = int(std::ceil(size.height()));
    const double midX = screenFrame.x() + screenFrame.width() / 2.0;
    const double midY = screenFrame.y() + screenFrame.height() / 2.0;
    double x = 0, y = 0;
    switch (edge) {
    case NotchEdge::Right:
        x = usableFrame.x() + usableFrame.width() - w;
        y = midY - h / 2.0;
        break;
    case NotchEdge::Left:
        x = usableFrame.x();
        y = midY - h / 2.0;
        break;
    case NotchEdge::Top:
        x = midX - w / 2.0;
        y = hasHardwareNotch ? screenFrame.y() : usableFrame.y();
        break;
    case NotchEdge::Bottom:
        x = midX - w / 2.0;
        y = usableFrame.y() + usableFrame.height() - h;
        break;
    }
    // Centred on the screen, but what shows never passes its usable area.
    const auto keep = [overshoot](double position, int start, int room, int length) {
        const double low = start - overshoot;
        const double high = start + room + overshoot - length;
        return low <= high ? std::clamp(position, low, high) : position;
    };
    if (edge.isSide())
        y = keep(y, usableFrame.y(), usableFrame.height(), h);
    else
        x = keep(x, usableFrame.x(), usableFrame.width(), w);
    return QRect(roundAway(x), roundAway(y), w, h);
}

void applyScreenMetrics(QScreen* screen, NotchViewModel& model)
{
    const std::optional<HardwareNotch> notch =
        model.edge() == NotchEdge::Top ? hardwareNotch(screen) : std::nullopt;
    if (notch != model.hardwareNotch())
        model.setHardwareNotch(notch);
    const QSizeF size = screen->geometry().size();
    if (size != model.screenSize())
        model.setScreenSize(size);
    const QSizeF usable = screen->availableGeometry().size();
    if (usable != model.screenUsableSize())
        model.setScreenUsableSize(usable);
}
