#pragma once

#include "usage/UsageModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The answer of Claude's usage endpoint: a list of limits that name their own kind, and
// five fixed fields for the windows the service has always reported. Turned into the
// ordered windows the user sees and the headline the ring follows.
struct ClaudeUsageResponse {
    struct Window {
        double utilization = 0;  // percent used
        std::optional<QDateTime> resetsAt;
    };
    struct Limit {
        QString kind;            // "session", "weekly_all", ...
        double percent = 0;
        std::optional<QDateTime> resetsAt;
    };

    std::optional<QList<Limit>> limits;
    std::optional<Window> fiveHour;
    std::optional<Window> sevenDay;
    std::optional<Window> sevenDayOpus;
    std::optional<Window> sevenDaySonnet;
    std::optional<Window> sevenDayOverageIncluded;

    // Throws DecodingError: not a JSON object, a required member missing or mistyped, one
    // bad limit, or a date that is not an internet date-time ("Unparseable date <text>").
    static ClaudeUsageResponse decode(const QByteArray& body);
    // Internet date-time with or without fractional seconds; none otherwise.
    static std::optional<QDateTime> parseDate(const QString& text);

    // Whether the answer carries "limits" (even empty) or one of the five fixed windows.
    bool isUsageAnswer() const;
    // A usage answer that lists no limit at all ({"limits":[]}), as opposed to one whose
    // windows have not started yet.
    bool listsNoLimits() const;

    // The windows: the limits in order, then the fixed fields whose id is not listed yet,
    // sorted by rank (session, weekly_all, the rest) and id. Windows without a reset time
    // are left out.
    static QList<LimitWindow> windows(const ClaudeUsageResponse& response);
    static void addLegacyWindow(const std::optional<Window>& window, const QString& id, const QString& label,
                                QList<LimitWindow>& list);
    // "session", else "weekly_all", else the first window's id; none without windows.
    static std::optional<QString> headlineID(const QList<LimitWindow>& windows);
    // The label for a limit kind: from the fixed table, else the kind without "weekly_",
    // underscores as spaces, each word capitalised.
    static QString label(const QString& kind);
};
