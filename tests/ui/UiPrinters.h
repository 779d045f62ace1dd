#pragma once

// Readable failure messages for the shared views' records.

#include "ui/TailedPlacement.h"

#include <ostream>

inline void PrintTo(const PanelTail& tail, std::ostream* out)
{
    *out << "{tail " << int(tail.direction) << " at " << tail.offset << '}';
}
