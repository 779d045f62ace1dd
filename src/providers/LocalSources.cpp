#include "providers/LocalSources.h"

#include "core/BoundedFile.h"
#include "providers/Http.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace LocalSources {

std::optional<QJsonObject> readJsonObject(const QString& path)
{
    QByteArray bytes;
    try {
        bytes = BoundedFile::read(path, fileLimit);
    } catch (...) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> nonEmptyString(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> firstNonEmptyString(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (std::optional<QString> text = nonEmptyString(object.value(QLatin1String(key))))
            return text;
    }
    return std::nullopt;
}

bool isHeaderSafe(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    }
    return Http::isSafeHeaderValue(text.toUtf8());
}

std::optional<QDateTime> internetDate(const QString& text)
{
    // date "T" time [fraction] ("Z" | ±hh:mm)
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int msec = 0;
    if (match.hasCaptured(7)) {
        const QString digits = match.captured(7).mid(1).left(3).leftJustified(3, QLatin1Char('0'));
        msec = digits.toInt();
    }
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    int offset = 0;
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
}

std::optional<QDateTime> internetDate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return internetDate(value.toString());
}

std::optional<double> usedFraction(double ratio)
{
    if (!std::isfinite(ratio) || ratio < 0.0 || ratio > 1000.0)
        return std::nullopt;
    return ratio;
}

QString shellQuoted(const QString& path)
{
    QString quoted = path;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace LocalSources

namespace LocalSources {
namespace {
constexpr double farSeconds = 1e13;
}

std::optional<QDateTime> dateFromEpochSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > farSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), QTimeZone::utc());
}

std::optional<QDateTime> dateAfter(const QDateTime& from, double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > farSeconds)
        return std::nullopt;
    return from.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

} // namespace LocalSources
