#include "usage/UsageTexts.h"

#include "core/ErrorCode.h"
#include "usage/ReadingLines.h"

#include <cmath>

namespace {

// Seconds as whole minutes, halves away from zero.
qint64 roundedMinutes(double seconds)
{
    return qint64(std::round(seconds / 60.0));
}

bool isDateField(QChar c)
{
    return c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y');
}

} // namespace

QString resetCaption(const QDateTime& resetsAt, const QDateTime& now, const CaptionCalendar& calendar)
{
    const ResetCountdown countdown = resetCountdown(resetsAt, now, calendar);
    const qint64 h = countdown.minutes / 60;
    const qint64 m = countdown.minutes % 60;
    switch (countdown.form) {
    case ResetCountdown::Form::Past:
        return QStringLiteral("Resetting…");
    case ResetCountdown::Form::Minutes:
        return QStringLiteral("Resets in ") + QString::number(m) + QStringLiteral(" min");
    case ResetCountdown::Form::HoursAndMinutes:
        return QStringLiteral("Resets in ") + QString::number(h) + QStringLiteral(" hr")
            + (m != 0 ? QStringLiteral(" ") + QString::number(m) + QStringLiteral(" min") : QString());
    case ResetCountdown::Form::Weekday:
        return QStringLiteral("Resets ") + formatCaptionDate(resetsAt, QStringLiteral("ddd h:mm AP"), calendar);
    case ResetCountdown::Form::Date:
        break;
    }
    return QStringLiteral("Resets ") + formatCaptionDate(resetsAt, monthDayFormat(calendar.locale), calendar);
}

QString relativeAgeText(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid())
        return QStringLiteral("just now");
    const double s = double(date.msecsTo(now)) / 1000.0;
    if (!(s >= 45.0))
        return QStringLiteral("just now");
    const qint64 m = std::max<qint64>(roundedMinutes(s), 1);
    if (m <= 59)
        return QString::number(m) + QStringLiteral(" min");
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    if (r != 0)
        return QString::number(h) + QStringLiteral(" hr ") + QString::number(r) + QStringLiteral(" min");
    return QString::number(h) + QStringLiteral(" hr");
}

QString failureReason(const std::exception* error)
{
    if (const auto* network = dynamic_cast<const NetworkError*>(error)) {
        const int code = network->networkCode();
        // QNetworkReply::NetworkError: 1-99 the connection, 101-199 a proxy.
        switch (code) {
        case 3: // HostNotFoundError
            return QStringLiteral("the usage server's name couldn't be looked up. Check the network connection.");
        case 4: // TimeoutError
        case 5: // OperationCanceledError
            return QStringLiteral("the usage server didn't answer in time. It's asked again at the next refresh.");
        case 6: // SslHandshakeFailedError
            return QStringLiteral("no secure connection to the usage server could be made. Check the network "
                                  "connection and any proxy.");
        default:
            break;
        }
        if (code > 100 && code < 200)
            return QStringLiteral("the proxy failed the request. Check the proxy settings.");
        return QStringLiteral("the usage server couldn't be reached. Check the network connection.");
    }
    if (dynamic_cast<const DecodingError*>(error))
        return notUsageReason();
    return QStringLiteral("Reading unavailable. Try again or reconnect the provider.");
}

QString notUsageReason()
{
    return QStringLiteral("the service answered with something that is not a usage reading.");
}

QString noLimitsReason()
{
    return QStringLiteral("the service reported no limits. It's asked again at the next refresh.");
}

QString httpFailureReason(int status)
{
    const QString again = QStringLiteral(" It's asked again at the next refresh.");
    if (status <= 0)
        return QStringLiteral("its answer couldn't be read.") + again;
    const QString code = QStringLiteral(" (HTTP ") + QString::number(status) + QStringLiteral(").");
    if (status >= 500)
        return QStringLiteral("the service had an error") + code + again;
    if (status >= 400)
        return QStringLiteral("the service turned the request down") + code + again;
    return QStringLiteral("the service answered with something that is not a usage reading") + code + again;
}

QString pauseNotice(const QDateTime& resumesAt, const QDateTime& now, const CaptionCalendar& calendar)
{
    const QString format = wholeDaysBetween(now, resumesAt, calendar) < 1 ? QStringLiteral("h:mm AP")
                                                                          : QStringLiteral("ddd h:mm AP");
    return QStringLiteral("Rate limited — readings resume at ") + formatCaptionDate(resumesAt, format, calendar);
}

QString monthDayFormat(const QLocale& locale)
{
    // Qt has no skeleton templates: take the locale's long date, keep the
    // stretch from its first day-or-month field to its last, and shorten the
    // month and day to "MMM" and "d".
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    struct Token {
        QString text;
        bool field;
        QChar letter;
    };
    QList<Token> tokens;
    for (int i = 0; i < longFormat.size();) {
        const QChar c = longFormat.at(i);
        if (c == QLatin1Char('\'')) {  // quoted literal, kept with its quotes
            int j = i + 1;
            while (j < longFormat.size() && longFormat.at(j) != QLatin1Char('\''))
                ++j;
            tokens.append({longFormat.mid(i, j + 1 - i), false, {}});
            i = j + 1;
            continue;
        }
        int j = i;
        while (j < longFormat.size() && longFormat.at(j) == c)
            ++j;
        tokens.append({longFormat.mid(i, j - i), c.isLetter(), c});
        i = j;
    }
    int first = -1;
    int last = -1;
    for (int i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        const bool dayOrMonth = t.field && (t.letter == QLatin1Char('M') || (t.letter == QLatin1Char('d') && t.text.size() <= 2));
        if (dayOrMonth) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return QStringLiteral("MMM d");
    QString result;
    for (int i = first; i <= last; ++i) {
        const Token& t = tokens.at(i);
        if (t.field && t.letter == QLatin1Char('M'))
            result += QStringLiteral("MMM");
        else if (t.field && t.letter == QLatin1Char('d'))
            result += QStringLiteral("d");
        else if (t.field && isDateField(t.letter))
            continue;
        else
            result += t.text;
    }
    // Keep a trailing literal that belongs to the day (Chinese and Japanese "日").
    if (last + 1 < tokens.size() && !tokens.at(last + 1).field) {
        const QString next = tokens.at(last + 1).text.trimmed();
        if (!next.isEmpty() && !next.front().isPunct() && !next.front().isSpace() && next.size() == 1)
            result += next;
    }
    return result;
}

QList<ProviderSnapshot> demoSnapshots(const QDateTime& now, const CaptionCalendar& calendar)
{
    const QDate tomorrowDate = now.addSecs(86'400).toTimeZone(calendar.timeZone).date();
    const QDateTime tomorrow = tomorrowDate.startOfDay(calendar.timeZone);

    auto window = [](const char* id, const char* label, double fraction, const QDateTime& resetsAt) {
        LimitWindow w;
        w.id = QString::fromLatin1(id);
        w.label = QString::fromLatin1(label);
        w.usedFraction = fraction;
        w.resetsAt = resetsAt;
        return w;
    };
    auto snapshot = [](const char* id, const char* name, ProviderGlyph glyph, Fidelity fidelity,
                       QList<LimitWindow> windows) {
        ProviderSnapshot s;
        s.id = QString::fromLatin1(id);
        s.displayName = QString::fromLatin1(name);
        s.glyph = glyph;
        s.fidelity = fidelity;
        s.status = ProviderStatus::ok();
        s.windows = std::move(windows);
        return s;
    };
    return {
        snapshot("claude", "Claude", ProviderGlyph::Claude, Fidelity::Derived,
                 {window("claude.session", "Current session", 0.73, now.addSecs(3'060)),
                  window("claude.all", "All models", 0.07, tomorrow)}),
        snapshot("openai", "OpenAI", ProviderGlyph::OpenAI, Fidelity::Manual,
                 {window("openai.session", "Current session", 0.21, now.addSecs(10'800))}),
        snapshot("third", "Perplexity", ProviderGlyph::Third, Fidelity::Manual,
                 {window("third.daily", "Daily quota", 0.52, tomorrow)}),
    };
}
