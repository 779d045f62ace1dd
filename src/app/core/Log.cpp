#include "app/core/Log.h"

namespace Log {
Q_LOGGING_CATEGORY(usageCategory, "com.orvale.tallyvane.usage")
Q_LOGGING_CATEGORY(shortcutsCategory, "com.orvale.tallyvane.shortcuts")
Q_LOGGING_CATEGORY(spacesCategory, "com.orvale.tallyvane.spaces")
Q_LOGGING_CATEGORY(workspaceCategory, "com.orvale.tallyvane.workspace")
Q_LOGGING_CATEGORY(captureCategory, "com.orvale.tallyvane.capture")

const QLoggingCategory& usage() { return usageCategory(); }
const QLoggingCategory& shortcuts() { return shortcutsCategory(); }
const QLoggingCategory& spaces() { return spacesCategory(); }
const QLoggingCategory& workspace() { return workspaceCategory(); }
const QLoggingCategory& capture() { return captureCategory(); }
} // namespace Log
