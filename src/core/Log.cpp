#include "core/Log.h"

namespace Log {
Q_LOGGING_CATEGORY(usageCategory, "com.orvale.tallyvane.usage", QtInfoMsg)
Q_LOGGING_CATEGORY(shortcutsCategory, "com.orvale.tallyvane.shortcuts", QtInfoMsg)
Q_LOGGING_CATEGORY(spacesCategory, "com.orvale.tallyvane.spaces", QtInfoMsg)
Q_LOGGING_CATEGORY(workspaceCategory, "com.orvale.tallyvane.workspace", QtInfoMsg)
Q_LOGGING_CATEGORY(captureCategory, "com.orvale.tallyvane.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(appCategory, "com.orvale.tallyvane.app", QtInfoMsg)

const QLoggingCategory& usage() { return usageCategory(); }
const QLoggingCategory& shortcuts() { return shortcutsCategory(); }
const QLoggingCategory& spaces() { return spacesCategory(); }
const QLoggingCategory& workspace() { return workspaceCategory(); }
const QLoggingCategory& capture() { return captureCategory(); }
const QLoggingCategory& app() { return appCategory(); }
} // namespace Log
