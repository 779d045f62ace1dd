#include "catalogreaders/HistoryFiles.h"

#include "core/BoundedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace HistoryFiles {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList subfolders(const QString& folder)
{
    QStringList result;
    for (const QString& name : entries(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isDir())
            result.append(path);
    }
    return result;
}

std::optional<QJsonObject> readObject(const QString& path, qint64 limit)
{
    QByteArray bytes;
    try {
        bytes = BoundedFile::read(path, limit);
    } catch (...) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QDateTime fromMilliseconds(double ms)
{
    return fromSeconds(ms / 1000.0);
}

QDateTime fromSeconds(double seconds)
{
    // Beyond what a date can hold (or not a number at all) clamps to the edges.
    if (!std::isfinite(seconds))
        seconds = 0;
    const double ms = std::clamp(seconds * 1000.0, -62'135'596'800'000.0, 253'402'300'799'000.0);
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
}

} // namespace HistoryFiles
