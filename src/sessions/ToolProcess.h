#pragma once

// Whether an agent tool's own program runs, from the process table.

#include <QDateTime>
#include <QString>

#include <optional>

namespace ToolProcess {

// The start of the earliest process of our own user whose executable is named `name` (any
// case): none when no such process runs, the distant past when no start can be read. Walks
// /proc: call it off the GUI thread.
std::optional<QDateTime> launchDate(const QString& name);

} // namespace ToolProcess
