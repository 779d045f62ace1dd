#pragma once

#include <QLoggingCategory>

// The application's logging categories, all under "com.orvale.tallyvane".
namespace Log {
const QLoggingCategory& usage();
const QLoggingCategory& shortcuts();
const QLoggingCategory& spaces();
const QLoggingCategory& workspace();
const QLoggingCategory& capture();
} // namespace Log
