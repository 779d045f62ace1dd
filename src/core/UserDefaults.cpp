#include "platform/UserDefaults.h"

#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QSet>

// The file is one JSON object, key → value. Booleans, numbers, strings, arrays and
// objects are stored as themselves; integers are written exactly (Qt's JSON keeps
// 64-bit integers). Other types are tagged objects {"$t": TAG, "v": VALUE}:
//   "data" (QByteArray, Base64), "date" (QDateTime, ISO 8601 UTC with milliseconds),
//   "map" (a map that itself has a "$t" key, so it is never mistaken for a tag).

namespace platform {
namespace {

const QString kTag = QStringLiteral("$t");
const QString kValue = QStringLiteral("v");

QJsonValue encode(const QVariant& value);

QJsonObject tagged(const QString& tag, const QJsonValue& value)
{
    return QJsonObject{{kTag, tag}, {kValue, value}};
}

QJsonObject encodeMap(const QVariantMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), encode(it.value()));
    return object;
}

QJsonValue encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue::Null;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return value.toLongLong();
        return value.toDouble();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return tagged(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        return tagged(QStringLiteral("date"), value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(encode(item));
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        const QJsonObject object = encodeMap(map);
        return map.contains(kTag) ? QJsonValue(tagged(QStringLiteral("map"), object)) : QJsonValue(object);
    }
    default:
        if (value.canConvert<QString>())
            return value.toString();
        return QJsonValue::Null;
    }
}

QVariant decode(const QJsonValue& value);

QVariantMap decodeMap(const QJsonObject& object)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), decode(it.value()));
    return map;
}

QVariant decode(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        // Integers parsed from the file come back as qlonglong, others as double.
        return value.toVariant();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
            list.append(decode(item));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (!object.contains(kTag))
            return decodeMap(object);
        const QString tag = object.value(kTag).toString();
        const QJsonValue inner = object.value(kValue);
        if (tag == QLatin1String("data"))
            return QByteArray::fromBase64(inner.toString().toLatin1());
        if (tag == QLatin1String("date"))
            return QDateTime::fromString(inner.toString(), Qt::ISODateWithMs).toUTC();
        if (tag == QLatin1String("map"))
            return decodeMap(inner.toObject());
        return decodeMap(object);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// Files that could not be parsed: QSettings would replace them with what it has in
// memory, losing the user's file, so writes to them are refused until they read again.
QMutex g_unreadableMutex;
QSet<QString> g_unreadable;

QString fileNameOf(QIODevice& device)
{
    auto* file = qobject_cast<QFileDevice*>(&device);
    return file ? QFileInfo(file->fileName()).absoluteFilePath() : QString();
}

bool readFunction(QIODevice& device, QSettings::SettingsMap& map)
{
    const bool ok = readUserDefaults(device.readAll(), map);
    const QString name = fileNameOf(device);
    QMutexLocker lock(&g_unreadableMutex);
    if (ok)
        g_unreadable.remove(name);
    else
        g_unreadable.insert(name);
    return ok;
}

bool writeFunction(QIODevice& device, const QSettings::SettingsMap& map)
{
    {
        QMutexLocker lock(&g_unreadableMutex);
        if (g_unreadable.contains(fileNameOf(device)))
            return false;
    }
    // QSettings writes through a QSaveFile: this sets the mode of its temporary file,
    // which the rename then puts in place.
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return device.write(writeUserDefaults(map)) >= 0;
}

} // namespace

bool readUserDefaults(const QByteArray& json, QSettings::SettingsMap& map)
{
    if (json.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), decode(it.value()));
    return true;
}

QByteArray writeUserDefaults(const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), encode(it.value()));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QSettings::Format userDefaultsFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readFunction, writeFunction, Qt::CaseSensitive);
    return format;
}

std::unique_ptr<QSettings> openUserDefaults(const QString& filePath)
{
    QString path = filePath;
    if (path.isEmpty()) {
        path = userDefaultsFile();
        ensurePrivateFolder(configFolder());
    } else {
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    return std::make_unique<QSettings>(path, userDefaultsFormat());
}

} // namespace platform
