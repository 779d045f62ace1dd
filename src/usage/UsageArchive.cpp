#include "usage/UsageArchive.h"

#include "platform/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

QString text(const QJsonObject& object, const char* key, bool* ok)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        *ok = false;
    return value.toString();
}

// One stored entry; none when any part of it cannot be read.
std::optional<LastGoodReading> decodeEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    bool ok = true;
    ProviderSnapshot snapshot;
    snapshot.id = text(object, "id", &ok);
    snapshot.displayName = text(object, "displayName", &ok);
    const auto glyph = providerGlyphFromRaw(text(object, "glyph", &ok));
    const auto fidelity = fidelityFromRaw(text(object, "fidelity", &ok));
    const QJsonValue windows = object.value(QStringLiteral("windows"));
    const QJsonValue fetchedAt = object.value(QStringLiteral("fetchedAt"));
    if (!ok || !glyph || !fidelity || !windows.isArray() || !fetchedAt.isDouble() || !std::isfinite(fetchedAt.toDouble()))
        return std::nullopt;
    snapshot.glyph = *glyph;
    snapshot.fidelity = *fidelity;
    for (const QJsonValue& item : windows.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        const auto window = LimitWindow::fromJson(item.toObject());
        if (!window)
            return std::nullopt;
        snapshot.windows.append(*window);
    }
    const QJsonValue headline = object.value(QStringLiteral("headlineID"));
    if (headline.isString())
        snapshot.headlineID = headline.toString();
    else if (!headline.isUndefined() && !headline.isNull())
        return std::nullopt;

    const QDateTime when = dateFromReferenceSeconds(fetchedAt.toDouble());
    snapshot.status = ProviderStatus::stale(when);
    snapshot.block.reset();
    snapshot.canSignInByClick = false;
    return LastGoodReading{snapshot, when};
}

// A Codex reading from before its windows were named "primary" and "secondary".
bool isOutdatedCodexReading(const ProviderSnapshot& snapshot)
{
    if (snapshot.id != QLatin1String("codex") || snapshot.windows.isEmpty())
        return false;
    return std::any_of(snapshot.windows.begin(), snapshot.windows.end(), [](const LimitWindow& w) {
        return w.id != QLatin1String("primary") && w.id != QLatin1String("secondary");
    });
}

} // namespace

UsageArchive::UsageArchive(QSettings& defaults, QString key, QString backoffKey)
    : m_defaults(&defaults), m_key(std::move(key)), m_backoffKey(std::move(backoffKey))
{
}

QHash<QString, LastGoodReading> UsageArchive::load() const
{
    QHash<QString, LastGoodReading> map;
    const QByteArray stored = PreferenceTable::read(*m_defaults, PreferenceKey::LastGoodReadings, m_key).toByteArray();
    if (stored.isEmpty())
        return map;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return map;
    for (const QJsonValue& value : document.array()) {
        // One entry that cannot be read is skipped; the others still load.
        const auto entry = decodeEntry(value);
        if (!entry || isOutdatedCodexReading(entry->snapshot))
            continue;
        map.insert(entry->snapshot.id, *entry);
    }
    return map;
}

void UsageArchive::save(const QHash<QString, LastGoodReading>& lastGood) const
{
    QStringList ids = lastGood.keys();
    ids.sort();
    QJsonArray entries;
    for (const QString& id : ids) {
        const LastGoodReading& reading = lastGood.value(id);
        const ProviderSnapshot& s = reading.snapshot;
        QJsonArray windows;
        for (const LimitWindow& window : s.windows)
            windows.append(window.toJson());
        QJsonObject entry{
            {QStringLiteral("id"), s.id},
            {QStringLiteral("displayName"), s.displayName},
            {QStringLiteral("glyph"), rawValue(s.glyph)},
            {QStringLiteral("fidelity"), rawValue(s.fidelity)},
            {QStringLiteral("windows"), windows},
            {QStringLiteral("fetchedAt"), secondsSinceReferenceDate(reading.fetchedAt)},
        };
        if (s.headlineID)
            entry.insert(QStringLiteral("headlineID"), *s.headlineID);
        entries.append(entry);
    }
    PreferenceTable::write(*m_defaults, PreferenceKey::LastGoodReadings, QJsonDocument(entries).toJson(QJsonDocument::Compact),
                           m_key);
}

QString UsageArchive::backoffKeyFor(const QString& providerID) const
{
    if (providerID == QLatin1String("claude"))
        return m_backoffKey;
    return m_backoffKey + QLatin1Char('.') + providerID;
}

std::optional<QDateTime> UsageArchive::backoffUntil(const QString& providerID, const QDateTime& now) const
{
    const QVariant stored = PreferenceTable::read(*m_defaults, PreferenceKey::BackoffUntil, backoffKeyFor(providerID));
    const QDateTime date = stored.toDateTime();
    if (!stored.isValid() || date <= now)
        return std::nullopt;
    return date;
}

void UsageArchive::setBackoffUntil(const std::optional<QDateTime>& date, const QString& providerID) const
{
    PreferenceTable::write(*m_defaults, PreferenceKey::BackoffUntil, date ? QVariant(*date) : QVariant(),
                           backoffKeyFor(providerID));
}
