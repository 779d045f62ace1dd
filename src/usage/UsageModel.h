#pragma once

// The records that carry one provider's usage reading from the providers,
// through UsageStore, to the notch, the menu bar and the settings. All plain
// values: copy them freely between threads.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QTimeZone>

#include <optional>

// A provider's mark. Stored and coded as its raw string.
enum class ProviderGlyph {
    Claude,       // "claude"
    OpenAI,       // "openai"
    Third,        // "third"
    Cursor,       // "cursor"
    Antigravity,  // "gemini"
    Glm,          // "glm"
    Grok,         // "grok"
    OpenCode,     // "opencode"
};

QString rawValue(ProviderGlyph glyph);
// Exact, case-sensitive match of a raw value; anything else gives none.
std::optional<ProviderGlyph> providerGlyphFromRaw(const QString& raw);
// Every glyph in declaration order.
QList<ProviderGlyph> allProviderGlyphs();

// How a reading was obtained. Readers mark a non-official fraction as approximate.
enum class Fidelity { Official, Derived, Manual };

QString rawValue(Fidelity fidelity);
std::optional<Fidelity> fidelityFromRaw(const QString& raw);

// The state of a provider's reading.
struct ProviderStatus {
    enum class Kind { Stale, Unsupported, Error, Ok, NeedsAuth, AccessDenied };

    Kind kind = Kind::Ok;
    QDateTime since;  // Stale: time of the last good reading (distantPast() when there never was one)
    QString text;     // Unsupported: the reason; Error: the message; NeedsAuth: what to do (empty: the usual prompt)

    static ProviderStatus ok() { return {}; }
    static ProviderStatus stale(const QDateTime& since) { return {Kind::Stale, since, {}}; }
    static ProviderStatus unsupported(const QString& text) { return {Kind::Unsupported, {}, text}; }
    static ProviderStatus error(const QString& message) { return {Kind::Error, {}, message}; }
    static ProviderStatus needsAuth(const QString& hint = {}) { return {Kind::NeedsAuth, {}, hint}; }
    static ProviderStatus accessDenied() { return {Kind::AccessDenied, {}, {}}; }

    bool isOk() const { return kind == Kind::Ok; }
    bool operator==(const ProviderStatus& other) const;
    bool operator!=(const ProviderStatus& other) const { return !(*this == other); }
};

// The date used for "stale since" when there never was a reading.
QDateTime distantPast();

// The calendar that captions are drawn in: its time zone and the locale whose
// names and order the dates use. current() is the user's own.
struct CaptionCalendar {
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QLocale locale;  // the current default locale

    static CaptionCalendar current() { return {}; }
};

// Formats a date in the calendar's zone and locale with a Qt date-time format.
QString formatCaptionDate(const QDateTime& date, const QString& format, const CaptionCalendar& calendar);
// Calendar days from the start of from's day to the start of to's day (negative when earlier).
int wholeDaysBetween(const QDateTime& from, const QDateTime& to, const CaptionCalendar& calendar);

// A block on use until a time.
struct UsageBlock {
    QString reason;
    std::optional<QDateTime> resetsAt;

    // The reason, followed by " until <time>" while the block lasts.
    QString text(const QDateTime& now, const CaptionCalendar& calendar = CaptionCalendar::current()) const;
    bool operator==(const UsageBlock& other) const = default;
};

// One rate-limit or quota window of a provider.
struct LimitWindow {
    QString id;
    QString label;
    std::optional<double> usedFraction;  // 0 nothing used, 1 at the limit, above 1 over it
    std::optional<qint64> remaining;
    std::optional<qint64> used;
    std::optional<QDateTime> resetsAt;

    // "50% Used · 50% left", "12 left", "340 used" or "No reading".
    QString summary() const;

    // JSON with exactly the keys id, label, usedFraction, remaining, used,
    // resetsAt (absent ones omitted). Dates are seconds since 2001-01-01 UTC.
    QJsonObject toJson() const;
    // Sanitises: a fraction outside [0, 1000] or not finite and a negative
    // count become absent. Gives none when id or label is missing or mistyped.
    static std::optional<LimitWindow> fromJson(const QJsonObject& object);

    bool operator==(const LimitWindow& other) const = default;
};

// The band of a used fraction; the ring animates when it changes.
enum class UsageBand { Ample, Watch, Critical, Exhausted };

// Exhausted when blocked; else by f: < 0.5 ample, < 0.7 watch, < 1.0 critical, else exhausted.
UsageBand usageBand(double usedFraction, bool blocked = false);

// One provider's reading.
struct ProviderSnapshot {
    QString id;
    QString displayName;
    ProviderGlyph glyph = ProviderGlyph::Claude;
    Fidelity fidelity = Fidelity::Official;
    ProviderStatus status;
    QList<LimitWindow> windows;
    std::optional<QString> headlineID;
    std::optional<UsageBlock> block;
    bool canSignInByClick = false;
    // A problem beside a good reading, told once on the ring's card (never archived).
    std::optional<QString> notice;
    // When the windows shown were read (none for a placeholder), and the time past which that
    // reading is older than its provider's cadence; neither is archived.
    std::optional<QDateTime> readAt;
    std::optional<QDateTime> oldAfter;
    // While a rate-limit pause lasts: when the next request goes out.
    std::optional<QDateTime> resumesAt;

    // The window the ring stands for.
    std::optional<LimitWindow> headline() const;
    // The band of the headline window (exhausted while blocked); none when the
    // headline has no used fraction and the provider is not blocked.
    std::optional<UsageBand> band() const;
    // "73%", a count, or "—".
    QString ringText() const;
    // The line shown in place of windows; none while there are windows.
    std::optional<QString> statusMessage() const;
    // How old the windows shown are ("5 min ago", "just now") once they are old: marked stale,
    // or past oldAfter. None while they are current, and without windows.
    std::optional<QString> ageText(const QDateTime& now) const;
    // What the card tells beside the windows or the status line, as of now: the notice, the
    // age of a reading shown beside a sign-in hint, and when a pause ends.
    std::optional<QString> noticeText(const QDateTime& now) const;
    // What to do to sign this provider in: its ProviderKind's sentence (usage/ProviderKinds.h).
    QString signInPrompt() const;
    // The sign-in line: the status's hint (else signInPrompt), and how a click signs in when
    // it can.
    QString signInText() const;

    bool operator==(const ProviderSnapshot& other) const = default;
};

// Seconds since 2001-01-01 00:00:00 UTC, the form our archive stores dates in.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

Q_DECLARE_METATYPE(ProviderSnapshot)
Q_DECLARE_METATYPE(QList<ProviderSnapshot>)
