#include "platform/OverlayWindows.h"

#include "moc_OverlayWindows.cpp"
