#include "platform/KeyAccess.h"

namespace platform {

QString KeyAccessState::missingReason() const
{
    if (granted())
        return {};
    if (!hasDisplay)
        return QStringLiteral("There is no X11 display to work with.");
    if (insideWayland)
        return QStringLiteral("This is an X server inside a Wayland session, which does not let programs press keys "
                              "or hear keys typed in other windows. Log in to an X11 session to use it.");
    if (!canPostKeys && !canWatchKeys)
        return QStringLiteral("The X server has neither the XTEST extension, which presses copy and paste for you, nor "
                              "XInput 2 raw key events, which let Tallyvane hear a key tapped twice.");
    if (!canPostKeys)
        return QStringLiteral("The X server has no XTEST extension, which Tallyvane uses to press copy and paste for "
                              "you.");
    return QStringLiteral("The X server does not deliver XInput 2 raw key events, which let Tallyvane hear a key "
                          "tapped twice.");
}

} // namespace platform

#include "moc_KeyAccess.cpp"
