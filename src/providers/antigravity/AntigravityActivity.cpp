#include "providers/antigravity/AntigravityActivity.h"

#include "core/BoundedFile.h"
#include "providers/LocalSources.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

#include <exception>

QString AntigravityActivity::brainIn(const QString& home)
{
    return home + QStringLiteral("/.gemini/antigravity/brain");
}

AntigravityActivity AntigravityActivity::today(const QString& brain, const QDateTime& now, const QTimeZone& zone)
{
    const AntigravityActivity unavailable;
    const QFileInfo folder(brain);
    if (!folder.isDir())
        return unavailable;
    const QStringList entries =
        QDir(brain).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QDate day = now.toTimeZone(zone).date();

    AntigravityActivity activity;
    activity.isAvailable = true;
    for (const QString& entry : entries) {
        const QString transcript = brain + QLatin1Char('/') + entry + QStringLiteral("/.system_generated/logs/transcript.jsonl");
        const QFileInfo info(transcript);
        if (!info.exists() && !info.isSymLink())
            continue;
        QByteArray bytes;
        try {
            bytes = BoundedFile::read(transcript, transcriptLimit);
        } catch (const std::exception&) {
            return unavailable;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (utf8.hasError())
            return unavailable;

        for (const QByteArray& line : bytes.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject())
                continue;
            const QJsonObject step = document.object();
            const QJsonValue source = step.value(QLatin1String("source"));
            const QJsonValue createdAt = step.value(QLatin1String("created_at"));
            if (!createdAt.isString() || !source.isString() || source.toString() != QLatin1String("MODEL"))
                continue;
            const std::optional<QDateTime> at = LocalSources::internetDate(createdAt.toString());
            if (!at)
                continue;
            if (!activity.lastRequest || *at > *activity.lastRequest)
                activity.lastRequest = at;
            if (at->toTimeZone(zone).date() == day)
                ++activity.requestsToday;
        }
    }
    return activity;
}
