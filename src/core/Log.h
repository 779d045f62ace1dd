#pragma once

#include "platform/Logging.h"

#include <QLoggingCategory>

// The application's logging categories, all under "com.orvale.tallyvane".
// Use them with qCDebug / qCInfo / qCNotice / qCWarning, e.g.
//   qCWarning(Log::usage).noquote() << "launch at login failed:" << errorCode(error);
// Debug lines (request tracing) are off unless QT_LOGGING_RULES turns them on.
namespace Log {
const QLoggingCategory& usage();
const QLoggingCategory& shortcuts();
const QLoggingCategory& spaces();
const QLoggingCategory& workspace();
const QLoggingCategory& capture();
// The process itself on Linux: the one-instance lock and the reopen socket.
const QLoggingCategory& app();
} // namespace Log
