#pragma once

#include "usage/UsageModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// The answer of Codex's usage endpoint: up to two rate-limit windows, the primary (short)
// one and the secondary (longer) one. Pure functions.
namespace CodexUsage {

// The windows in order, primary first. Throws UsageProviderError: notUsage when the body is
// not the expected JSON (no "rate_limit" member, a member of the wrong type, a window without
// "limit_window_seconds" or without "used_percent"); nothingMetered("Codex reported no
// usage windows") when it holds no window.
QList<LimitWindow> windows(const QByteArray& body, const QDateTime& now);

// "Current session" / "Longer window" (no length), "5m limit", "5h limit", "Weekly limit",
// "Monthly limit", "31d limit".
QString windowLabel(const QString& id, double seconds);

} // namespace CodexUsage
