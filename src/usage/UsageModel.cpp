#include "usage/UsageModel.h"

#include "usage/ProviderKinds.h"
#include "usage/UsageTexts.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr qint64 kReferenceEpoch = 978'307'200;

struct GlyphName {
    ProviderGlyph glyph;
    const char* raw;
};

constexpr GlyphName kGlyphNames[] = {
    {ProviderGlyph::Claude, "claude"},     {ProviderGlyph::OpenAI, "openai"},
    {ProviderGlyph::Third, "third"},       {ProviderGlyph::Cursor, "cursor"},
    {ProviderGlyph::Antigravity, "gemini"}, {ProviderGlyph::Glm, "glm"},
    {ProviderGlyph::Grok, "grok"},         {ProviderGlyph::OpenCode, "opencode"},
};

// A fraction as a whole percentage, halves away from zero.
QString percentText(double fraction)
{
    const double p = std::round(fraction * 100.0);
    return QString::number(p, 'f', 0);
}

// An optional JSON count: absent or null gives none; a negative value is
// dropped; anything but a whole number fails.
bool readCount(const QJsonObject& object, const char* key, std::optional<qint64>& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
        return false;
    if (d >= 0)
        out = static_cast<qint64>(d);
    return true;
}

} // namespace

QString rawValue(ProviderGlyph glyph)
{
    for (const auto& entry : kGlyphNames)
        if (entry.glyph == glyph)
            return QString::fromLatin1(entry.raw);
    return {};
}

std::optional<ProviderGlyph> providerGlyphFromRaw(const QString& raw)
{
    for (const auto& entry : kGlyphNames)
        if (raw == QLatin1String(entry.raw))
            return entry.glyph;
    return std::nullopt;
}

QList<ProviderGlyph> allProviderGlyphs()
{
    QList<ProviderGlyph> glyphs;
    for (const auto& entry : kGlyphNames)
        glyphs.append(entry.glyph);
    return glyphs;
}

QString rawValue(Fidelity fidelity)
{
    switch (fidelity) {
    case Fidelity::Official: return QStringLiteral("official");
    case Fidelity::Derived: return QStringLiteral("derived");
    case Fidelity::Manual: return QStringLiteral("manual");
    }
    return {};
}

std::optional<Fidelity> fidelityFromRaw(const QString& raw)
{
    for (Fidelity f : {Fidelity::Official, Fidelity::Derived, Fidelity::Manual})
        if (raw == rawValue(f))
            return f;
    return std::nullopt;
}

bool ProviderStatus::operator==(const ProviderStatus& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::Stale: return since == other.since;
    case Kind::Unsupported:
    case Kind::Error:
    case Kind::NeedsAuth: return text == other.text;
    default: return true;
    }
}

QDateTime distantPast()
{
    // Year 1 of the common era, as far back as a reading can be.
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

double secondsSinceReferenceDate(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceEpoch * 1000) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    const qint64 ms = qint64(std::llround(seconds * 1000.0)) + kReferenceEpoch * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

QString formatCaptionDate(const QDateTime& date, const QString& format, const CaptionCalendar& calendar)
{
    return calendar.locale.toString(date.toTimeZone(calendar.timeZone), format);
}

int wholeDaysBetween(const QDateTime& from, const QDateTime& to, const CaptionCalendar& calendar)
{
    const QDate a = from.toTimeZone(calendar.timeZone).date();
    const QDate b = to.toTimeZone(calendar.timeZone).date();
    if (!a.isValid() || !b.isValid())
        return 0;
    return int(a.daysTo(b));
}

QString UsageBlock::text(const QDateTime& now, const CaptionCalendar& calendar) const
{
    if (!resetsAt || *resetsAt <= now)
        return reason;
    const QString format = wholeDaysBetween(now, *resetsAt, calendar) < 1 ? QStringLiteral("h:mm AP")
                                                                           : QStringLiteral("ddd h:mm AP");
    return reason + QStringLiteral(" until ") + formatCaptionDate(*resetsAt, format, calendar);
}

QString LimitWindow::summary() const
{
    if (usedFraction) {
        const double p = std::round(*usedFraction * 100.0);
        const double left = std::max(0.0, 100.0 - p);
        return QString::number(p, 'f', 0) + QStringLiteral("% Used · ") + QString::number(left, 'f', 0)
            + QStringLiteral("% left");
    }
    if (remaining)
        return QString::number(*remaining) + QStringLiteral(" left");
    if (used)
        return QString::number(*used) + QStringLiteral(" used");
    return QStringLiteral("No reading");
}

QJsonObject LimitWindow::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("label"), label}};
    if (usedFraction)
        object.insert(QStringLiteral("usedFraction"), *usedFraction);
    if (remaining)
        object.insert(QStringLiteral("remaining"), double(*remaining));
    if (used)
        object.insert(QStringLiteral("used"), double(*used));
    if (resetsAt)
        object.insert(QStringLiteral("resetsAt"), secondsSinceReferenceDate(*resetsAt));
    return object;
}

std::optional<LimitWindow> LimitWindow::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue label = object.value(QStringLiteral("label"));
    if (!id.isString() || !label.isString())
        return std::nullopt;
    LimitWindow window;
    window.id = id.toString();
    window.label = label.toString();

    const QJsonValue fraction = object.value(QStringLiteral("usedFraction"));
    if (!fraction.isUndefined() && !fraction.isNull()) {
        if (!fraction.isDouble())
            return std::nullopt;
        const double f = fraction.toDouble();
        if (std::isfinite(f) && f >= 0.0 && f <= 1000.0)
            window.usedFraction = f;
    }
    if (!readCount(object, "remaining", window.remaining) || !readCount(object, "used", window.used))
        return std::nullopt;

    const QJsonValue resets = object.value(QStringLiteral("resetsAt"));
    if (!resets.isUndefined() && !resets.isNull()) {
        if (!resets.isDouble() || !std::isfinite(resets.toDouble()))
            return std::nullopt;
        window.resetsAt = dateFromReferenceSeconds(resets.toDouble());
    }
    return window;
}

UsageBand usageBand(double usedFraction, bool blocked)
{
    if (blocked)
        return UsageBand::Exhausted;
    if (usedFraction < 0.5)
        return UsageBand::Ample;
    if (usedFraction < 0.7)
        return UsageBand::Watch;
    if (usedFraction < 1.0)
        return UsageBand::Critical;
    return UsageBand::Exhausted;
}

std::optional<LimitWindow> ProviderSnapshot::headline() const
{
    if (!headlineID)
        return windows.isEmpty() ? std::nullopt : std::optional<LimitWindow>(windows.first());
    for (const LimitWindow& window : windows)
        if (window.id == *headlineID)
            return window;
    return std::nullopt;
}

std::optional<UsageBand> ProviderSnapshot::band() const
{
    if (block)
        return UsageBand::Exhausted;
    const auto window = headline();
    if (!window || !window->usedFraction)
        return std::nullopt;
    return usageBand(*window->usedFraction);
}

QString ProviderSnapshot::ringText() const
{
    const auto window = headline();
    if (!window)
        return QStringLiteral("—");
    if (window->usedFraction)
        return percentText(*window->usedFraction) + QLatin1Char('%');
    if (window->remaining)
        return QString::number(*window->remaining);
    if (window->used)
        return QString::number(*window->used);
    return QStringLiteral("—");
}

std::optional<QString> ProviderSnapshot::statusMessage() const
{
    if (!windows.isEmpty())
        return std::nullopt;
    switch (status.kind) {
    case ProviderStatus::Kind::Stale:
    case ProviderStatus::Kind::Ok:
        return QStringLiteral("Waiting for the first reading…");
    case ProviderStatus::Kind::Unsupported:
        return status.text;
    case ProviderStatus::Kind::Error:
        return QStringLiteral("Couldn't read usage — ") + status.text;
    case ProviderStatus::Kind::NeedsAuth:
        return signInText();
    case ProviderStatus::Kind::AccessDenied:
        return QStringLiteral("Tallyvane was refused access to ") + displayName
            + QStringLiteral("'s saved login: the keyring is locked or refused the request. Click this ring to ask "
                             "again, and unlock the keyring when it asks.");
    }
    return std::nullopt;
}

std::optional<QString> ProviderSnapshot::ageText(const QDateTime& now) const
{
    if (windows.isEmpty())
        return std::nullopt;
    std::optional<QDateTime> since;
    if (status.kind == ProviderStatus::Kind::Stale && status.since.isValid() && status.since > distantPast())
        since = status.since;
    else if (readAt && oldAfter && now > *oldAfter)
        since = readAt;
    if (!since)
        return std::nullopt;
    const QString age = relativeAgeText(*since, now);
    return age == QLatin1String("just now") ? age : age + QStringLiteral(" ago");
}

std::optional<QString> ProviderSnapshot::noticeText(const QDateTime& now) const
{
    QStringList parts;
    if (notice)
        parts.append(*notice);
    // A sign-in hint beside an earlier reading says how old that reading is, counted now.
    if (status.kind == ProviderStatus::Kind::NeedsAuth && !windows.isEmpty() && readAt) {
        const QString age = relativeAgeText(*readAt, now);
        parts.append(QStringLiteral("The usage shown was read ")
                     + (age == QLatin1String("just now") ? age : age + QStringLiteral(" ago")) + QLatin1Char('.'));
    }
    if (resumesAt && *resumesAt > now)
        parts.append(pauseNotice(*resumesAt, now));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

QString ProviderSnapshot::signInText() const
{
    QString text = status.text.isEmpty() ? signInPrompt() : status.text;
    if (canSignInByClick) {
        // The prompts shown alone end without a full stop; here a sentence follows.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QChar(0x2026)))
            text += QLatin1Char('.');
        text += QStringLiteral(" Click this ring to sign in.");
    }
    return text;
}

QString ProviderSnapshot::signInPrompt() const
{
    if (const std::optional<ProviderKind> kind = findProviderKind(id))
        return kind->signInPrompt;
    if (id.startsWith(QLatin1String("claude-")))
        return QStringLiteral("Sign in to Claude Code in ~/.claude-") + id.mid(7) + QStringLiteral(" to read your usage");
    return QStringLiteral("Sign in to ") + displayName + QStringLiteral(" to read your usage");
}
