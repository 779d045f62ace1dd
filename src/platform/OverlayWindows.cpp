#include "platform/OverlayWindows.h"

namespace platform {

} // namespace platform
