#pragma once

// The release notes built into the program, newest first, and the choice of the
// one to show after an update.

#include <QList>
#include <QString>

#include <optional>

struct ReleaseNote {
    struct Change {
        QString title;
        QString detail;  // may be empty
        bool operator==(const Change& other) const = default;
    };

    QString version;  // the display version it belongs to
    QString headline;
    QList<Change> changes;

    bool operator==(const ReleaseNote& other) const = default;

    // Every note, newest first.
    static const QList<ReleaseNote>& all();
    // The note of `current` unless `lastSeen` already is `current` (a missing lastSeen
    // counts as not seen); none when no note has that exact version.
    static std::optional<ReleaseNote> pending(const QString& current, const std::optional<QString>& lastSeen,
                                              const QList<ReleaseNote>& notes);
};
