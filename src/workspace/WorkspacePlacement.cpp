#include "workspace/WorkspacePlacement.h"

#include <cmath>

namespace WorkspacePlacement {

double snap(double value)
{
    return std::round(value);
}

QRectF dockedFrame(NotchEdge edge, const QRectF& notch, const QRectF& visible, QSizeF size)
{
    const double w = std::max(minimumSize().width(), std::min(visible.width() - 2 * screenMargin, size.width()));
    const double h = std::max(minimumSize().height(), std::min(visible.height() - 2 * screenMargin, size.height()));
    double x = 0;
    double y = 0;
    switch (edge) {
    case NotchEdge::Right: // left of the notch
        x = notch.left() - dockedGap - w;
        y = notch.center().y() - h / 2;
        break;
    case NotchEdge::Left: // right of it
        x = notch.left() + notch.width() + dockedGap;
        y = notch.center().y() - h / 2;
        break;
    case NotchEdge::Top: // below it
        x = notch.center().x() - w / 2;
        y = notch.top() + notch.height() + dockedGap;
        break;
    case NotchEdge::Bottom: // above it
        x = notch.center().x() - w / 2;
        y = notch.top() - dockedGap - h;
        break;
    }
    x = std::max(x, visible.left() + screenMargin);
    y = std::max(y, visible.top() + screenMargin);
    x = std::min(x, visible.left() + visible.width() - screenMargin - w);
    y = std::min(y, visible.top() + visible.height() - screenMargin - h);
    return QRectF(snap(x), snap(y), w, h);
}

} // namespace WorkspacePlacement
