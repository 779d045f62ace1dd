#pragma once

#include <QString>

// The agents' desktop applications by the identifiers their Mac builds carry, mapped to the
// desktop-entry ids they install on Linux (the name of their ".desktop" file), which is what
// an "open the app" sign-in route starts. An identifier not in the table is returned as it is.
QString desktopAppID(const QString& bundleIdentifier);
