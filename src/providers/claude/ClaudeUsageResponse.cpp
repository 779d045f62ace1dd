#include "providers/claude/ClaudeUsageResponse.h"

#include "core/ErrorCode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

struct Named {
    const char* id;
    const char* label;
};

const Named kLabels[] = {
    {"session", "Current session"},
    {"weekly_all", "All models"},
    {"weekly_opus", "Opus"},
    {"weekly_sonnet", "Sonnet"},
    {"weekly_scoped", "Fable"},
};

std::optional<double> fractionOf(double percent)
{
    const double fraction = percent / 100.0;
    if (!std::isfinite(fraction) || fraction < 0 || fraction > 1000)
        return std::nullopt;
    return fraction;
}

[[noreturn]] void fail(const QString& detail)
{
    throw DecodingError(detail);
}

double requiredNumber(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        fail(QStringLiteral("missing or mistyped ") + key);
    return value.toDouble();
}

std::optional<QDateTime> optionalDate(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        fail(QStringLiteral("mistyped ") + key);
    const std::optional<QDateTime> date = ClaudeUsageResponse::parseDate(value.toString());
    if (!date)
        fail(QStringLiteral("Unparseable date ") + value.toString());
    return date;
}

std::optional<ClaudeUsageResponse::Window> optionalWindow(const QJsonObject& root, const QString& key)
{
    const QJsonValue value = root.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        fail(QStringLiteral("mistyped ") + key);
    const QJsonObject object = value.toObject();
    return ClaudeUsageResponse::Window{requiredNumber(object, QStringLiteral("utilization")),
                                       optionalDate(object, QStringLiteral("resets_at"))};
}

int rank(const QString& id)
{
    if (id == QLatin1String("session"))
        return 0;
    if (id == QLatin1String("weekly_all"))
        return 1;
    return 2;
}

} // namespace

std::optional<QDateTime> ClaudeUsageResponse::parseDate(const QString& text)
{
    // date "T" time [fraction] (Z | ±hh:mm), as RFC 3339 writes it.
    static const QRegularExpression shape(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}[Tt]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QString normalised = text.toUpper();
    // Qt reads at most milliseconds; finer digits are cut, not rounded.
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d{3})\\d+"));
    normalised.replace(fraction, QStringLiteral(".\\1"));
    const QDateTime date = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

ClaudeUsageResponse ClaudeUsageResponse::decode(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        fail(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();

    ClaudeUsageResponse response;
    const QJsonValue limits = root.value(QStringLiteral("limits"));
    if (!limits.isUndefined() && !limits.isNull()) {
        if (!limits.isArray())
            fail(QStringLiteral("mistyped limits"));
        QList<Limit> list;
        for (const QJsonValue& element : limits.toArray()) {
            if (!element.isObject())
                fail(QStringLiteral("mistyped limit"));
            const QJsonObject object = element.toObject();
            const QJsonValue kind = object.value(QStringLiteral("kind"));
            if (!kind.isString())
                fail(QStringLiteral("missing or mistyped kind"));
            list.append(Limit{kind.toString(), requiredNumber(object, QStringLiteral("percent")),
                              optionalDate(object, QStringLiteral("resets_at"))});
        }
        response.limits = list;
    }
    response.fiveHour = optionalWindow(root, QStringLiteral("five_hour"));
    response.sevenDay = optionalWindow(root, QStringLiteral("seven_day"));
    response.sevenDayOpus = optionalWindow(root, QStringLiteral("seven_day_opus"));
    response.sevenDaySonnet = optionalWindow(root, QStringLiteral("seven_day_sonnet"));
    response.sevenDayOverageIncluded = optionalWindow(root, QStringLiteral("seven_day_overage_included"));
    return response;
}

bool ClaudeUsageResponse::isUsageAnswer() const
{
    return limits || fiveHour || sevenDay || sevenDayOpus || sevenDaySonnet || sevenDayOverageIncluded;
}

bool ClaudeUsageResponse::listsNoLimits() const
{
    return limits && limits->isEmpty() && !fiveHour && !sevenDay && !sevenDayOpus && !sevenDaySonnet
        && !sevenDayOverageIncluded;
}

QString ClaudeUsageResponse::label(const QString& kind)
{
    for (const Named& named : kLabels) {
        if (kind == QLatin1String(named.id))
            return QString::fromUtf8(named.label);
    }
    QString text = kind;
    text.remove(QStringLiteral("weekly_"));
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

void ClaudeUsageResponse::addLegacyWindow(const std::optional<Window>& window, const QString& id,
                                          const QString& label, QList<LimitWindow>& list)
{
    if (!window || !window->resetsAt)
        return;
    if (std::any_of(list.begin(), list.end(), [&](const LimitWindow& w) { return w.id == id; }))
        return;
    LimitWindow out;
    out.id = id;
    out.label = label;
    out.usedFraction = fractionOf(window->utilization);
    out.resetsAt = window->resetsAt;
    list.append(out);
}

QList<LimitWindow> ClaudeUsageResponse::windows(const ClaudeUsageResponse& response)
{
    QList<LimitWindow> list;
    for (const Limit& limit : response.limits.value_or(QList<Limit>{})) {
        if (!limit.resetsAt)
            continue;
        LimitWindow window;
        window.id = limit.kind;
        window.label = label(limit.kind);
        window.usedFraction = fractionOf(limit.percent);
        window.resetsAt = limit.resetsAt;
        list.append(window);
    }
    addLegacyWindow(response.fiveHour, QStringLiteral("session"), label(QStringLiteral("session")), list);
    addLegacyWindow(response.sevenDay, QStringLiteral("weekly_all"), label(QStringLiteral("weekly_all")), list);
    addLegacyWindow(response.sevenDayOpus, QStringLiteral("weekly_opus"), label(QStringLiteral("weekly_opus")), list);
    addLegacyWindow(response.sevenDaySonnet, QStringLiteral("weekly_sonnet"), label(QStringLiteral("weekly_sonnet")),
                    list);
    addLegacyWindow(response.sevenDayOverageIncluded, QStringLiteral("weekly_scoped"),
                    label(QStringLiteral("weekly_scoped")), list);

    std::stable_sort(list.begin(), list.end(), [](const LimitWindow& a, const LimitWindow& b) {
        const int ra = rank(a.id), rb = rank(b.id);
        if (ra != rb)
            return ra < rb;
        return a.id < b.id;
    });
    return list;
}

std::optional<QString> ClaudeUsageResponse::headlineID(const QList<LimitWindow>& windows)
{
    for (const char* preferred : {"session", "weekly_all"}) {
        for (const LimitWindow& w : windows) {
            if (w.id == QLatin1String(preferred))
                return w.id;
        }
    }
    if (windows.isEmpty())
        return std::nullopt;
    return windows.first().id;
}
