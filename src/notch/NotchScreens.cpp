#include "notch/NotchScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

QScreen* preferredScreen(const QList<QScreen*>& screens)
{
    if (const QWindow* focused = QGuiApplication::focusWindow()) {
        if (QScreen* screen = focused->screen(); screen && screens.contains(screen))
            return screen;
    }
    return screens.isEmpty() ? nullptr : screens.first();
}

std::optional<HardwareNotch> hardwareNotch(const QScreen*)
{
    return std::nullopt;
}
