#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file atomically: the data goes into a new file beside it (mode 0600, created
// exclusively, synced), which is then renamed over the old one. False on any failure, after
// which the old file is untouched and no temporary file is left.
bool writePrivateFileAtomically(const QString& path, const QByteArray& data);
