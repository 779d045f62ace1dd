#pragma once

#include <QDateTime>

#include <optional>

// Whether a process id recorded by an agent tool still belongs to that process:
// false for pid <= 0 or when signal 0 fails with anything but EPERM (someone else's
// process counts as alive); with startedAt, true only when the real start time is
// unknown or lies less than 300 s from it (a reused pid is not the recorded process).
bool isProcessAlive(qint64 pid, const std::optional<QDateTime>& startedAt = std::nullopt);

// The process's start time from /proc (UTC), or none.
std::optional<QDateTime> processStartTime(qint64 pid);
