#include "core/TextFormats.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QUrl>

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Reads exactly `count` ASCII digits at `at`; -1 when any is missing.
int digits(const QString& text, qsizetype at, int count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(at + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool charAt(const QString& text, qsizetype at, char expected)
{
    return at < text.size() && text.at(at) == QLatin1Char(expected);
}

} // namespace

std::optional<QDateTime> parseISO8601Date(const QString& text)
{
    // YYYY-MM-DDTHH:MM:SS
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    if (!charAt(text, 4, '-') || !charAt(text, 7, '-') || !(charAt(text, 10, 'T') || charAt(text, 10, 't'))
        || !charAt(text, 13, ':') || !charAt(text, 16, ':'))
        return std::nullopt;

    qsizetype at = 19;
    int millis = 0;
    if (charAt(text, at, '.')) {
        ++at;
        const qsizetype start = at;
        while (at < text.size() && text.at(at).isDigit() && text.at(at).unicode() < 0x80)
            ++at;
        if (at == start)
            return std::nullopt;
        // Milliseconds: further digits are cut, fewer are padded.
        const QString fraction = QString(text.mid(start, at - start) + QStringLiteral("00")).left(3);
        millis = fraction.toInt();
    }

    int offsetSeconds = 0;
    if (charAt(text, at, 'Z') || charAt(text, at, 'z')) {
        ++at;
    } else if (charAt(text, at, '+') || charAt(text, at, '-')) {
        const int sign = text.at(at) == QLatin1Char('-') ? -1 : 1;
        const int offsetHours = digits(text, at + 1, 2);
        const int offsetMinutes = digits(text, at + 4, 2);
        if (offsetHours < 0 || !charAt(text, at + 3, ':') || offsetMinutes < 0 || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;

    const QDate date(year, month, day);
    // A leap second ("23:59:60") is taken as the next second.
    const bool leap = second == 60 && hour == 23 && minute == 59;
    const QTime time(hour, minute, leap ? 59 : second, millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    if (leap)
        result = result.addSecs(1);
    return result.toUTC();
}

QString shortTitle(const QString& text)
{
    // The first non-empty line, or the whole text when every line is empty.
    QString line = text;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineBreak(text.at(end)))
            ++end;
        if (end > start) {
            line = text.mid(start, end - start);
            break;
        }
        start = end + 1;
    }

    QString collapsed;
    collapsed.reserve(line.size());
    bool gap = false;
    for (const QChar c : std::as_const(line)) {
        if (c.isSpace()) {
            gap = !collapsed.isEmpty();
            continue;
        }
        if (gap)
            collapsed += QLatin1Char(' ');
        gap = false;
        collapsed += c;
    }

    constexpr int limit = 60;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, collapsed);
    int count = 0;
    qsizetype cut = -1;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        if (count == limit - 1)
            cut = graphemes.position();
        if (count > limit)
            break;
    }
    if (count <= limit)
        return collapsed;

    QString head = collapsed.left(cut);
    qsizetype first = 0;
    qsizetype last = head.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (first < last && blank(head.at(first)))
        ++first;
    while (last > first && blank(head.at(last - 1)))
        --last;
    return head.mid(first, last - first) + QChar(0x2026);
}

std::optional<QString> fileURLPath(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url.path(QUrl::FullyDecoded);
}
