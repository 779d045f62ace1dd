#include "platform/Desktops.h"

namespace platform {

} // namespace platform

#include "moc_Desktops.cpp"
