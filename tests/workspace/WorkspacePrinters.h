#pragma once

// Readable failure messages for the workspace: its notes, scopes, keys and panel tails.

#include "catalog/CatalogPrinters.h"
#include "notes/NotePrinters.h"
#include "ui/UiPrinters.h"

#include "workspace/WorkspaceKeyMap.h"

#include <ostream>

namespace WorkspaceKeyMap {
inline void PrintTo(const Decision& decision, std::ostream* out)
{
    if (!decision.handled) {
        *out << "{not handled}";
        return;
    }
    *out << "{action " << int(decision.action) << (decision.extend ? ", extending" : "") << '}';
}
} // namespace WorkspaceKeyMap
