#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// How many model requests Antigravity made today, counted from the conversation transcripts
// it keeps below its brain folder ("<brain>/<conversation>/.system_generated/logs/
// transcript.jsonl", one JSON step per line). Shown when no quota can be read.
struct AntigravityActivity {
    int requestsToday = 0;
    std::optional<QDateTime> lastRequest; // the latest model step on any day
    bool isAvailable = false;             // false when the transcripts could not be read

    static constexpr qint64 transcriptLimit = 33'554'432;

    // "<home>/.gemini/antigravity/brain".
    static QString brainIn(const QString& home);

    // Counts the "MODEL" steps whose "created_at" falls on now's calendar day in zone. A
    // missing brain folder, or any transcript that is unreadable, larger than
    // transcriptLimit or not UTF-8, makes the whole result not available. Blocking (reads
    // every transcript); any thread; never throws, never logs.
    static AntigravityActivity today(const QString& brain, const QDateTime& now, const QTimeZone& zone);

    bool operator==(const AntigravityActivity&) const = default;
};
