#include "notch/NotchScreens.h"

#include <QScreen>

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
