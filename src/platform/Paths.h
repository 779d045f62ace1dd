#pragma once

#include <QString>

namespace platform {

// Our own data folder: $XDG_DATA_HOME/com.orvale.tallyvane (default ~/.local/share/...).
QString dataFolder();

} // namespace platform
