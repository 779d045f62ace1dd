#include "core/UserDefaults.h"

#include "core/BoundedFile.h"
#include "core/Log.h"
#include "core/StoredFile.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QEvent>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <sys/stat.h>

// The file is one JSON object, key → value. Booleans, numbers, strings, arrays and
// objects are stored as themselves; integers are written exactly (Qt's JSON keeps
// 64-bit integers). Other types are tagged objects {"$t": TAG, "v": VALUE}:
//   "data" (QByteArray, Base64), "date" (QDateTime, ISO 8601 UTC with milliseconds),
//   "map" (a map that itself has a "$t" key, so it is never mistaken for a tag).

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

// Files that could not be read: QSettings would replace them with what it has in memory,
// losing the user's file, so writes to them are refused until they read again. Each is logged
// once per process.
QMutex g_unreadableMutex;
QSet<QString> g_unreadable;
QSet<QString> g_logged;
// Files whose last save was not found on disk afterwards: reported until a save lands.
QSet<QString> g_unsaved;
QSet<QString> g_loggedUnsaved;

const char* const kProblemProperty = "tallyvaneUserDefaultsProblem";

bool saveAndCheck(QSettings& defaults);

QString fileNameOf(QIODevice& device)
{
    auto* file = qobject_cast<QFileDevice*>(&device);
    return file ? QFileInfo(file->fileName()).absoluteFilePath() : QString();
}

void markReadable(const QString& path, bool readable, const char* why)
{
    QMutexLocker lock(&g_unreadableMutex);
    if (readable) {
        g_unreadable.remove(path);
        return;
    }
    g_unreadable.insert(path);
    if (!g_logged.contains(path)) {
        g_logged.insert(path);
        qCWarning(Log::app, "preferences file not read (%s); it is kept as it is and changes are not saved: %s", why,
                  qUtf8Printable(path));
    }
}

// What is at path, not following a link: the file's bytes (none when nothing is there), or
// why it cannot be read. Never waits on a FIFO and never reads more than the cap.
struct Reading {
    std::optional<QByteArray> bytes;
    const char* problem = nullptr;
};

Reading readFile(const QString& path)
{
    Reading reading;
    try {
        reading.bytes = StoredFile::read(path, maxUserDefaultsSize);
    } catch (const StoredFile::Error&) {
        reading.problem = "not a regular file";
    } catch (const BoundedFile::Error& error) {
        reading.problem = error.failure() == BoundedFile::Failure::tooLarge ? "too large" : "not a regular file";
    } catch (const std::exception&) {
        reading.problem = "unreadable";
    }
    return reading;
}

// Whether anything other than a regular file (a link, a FIFO, a device, a folder) is at path.
bool holdsSomethingElse(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno != ENOENT;
    return !S_ISREG(st.st_mode);
}

bool readFunction(QIODevice& device, QSettings::SettingsMap& map)
{
    // QSettings hands over the file it opened; it is read again here, by path, through the
    // capped reader, so a huge file is never read whole.
    const QString name = fileNameOf(device);
    const Reading reading = readFile(name);
    if (reading.problem) {
        markReadable(name, false, reading.problem);
        return false;
    }
    const bool ok = readUserDefaults(reading.bytes.value_or(QByteArray()), map);
    markReadable(name, ok, "not valid JSON");
    return ok;
}

bool writeFunction(QIODevice& device, const QSettings::SettingsMap& map)
{
    const QString name = fileNameOf(device);
    {
        QMutexLocker lock(&g_unreadableMutex);
        if (g_unreadable.contains(name))
            return false;
    }
    // QSettings writes through a QSaveFile, which would follow a link to its target (and put a
    // regular file in the place of a FIFO or device there): only a regular file is replaced.
    if (holdsSomethingElse(name)) {
        markReadable(name, false, "not a regular file");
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
        path = platform::userDefaultsFile();
        platform::ensurePrivateFolder(platform::configFolder());
    } else {
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    path = QFileInfo(path).absoluteFilePath();
    // QSettings opens its file with a plain open(2), which waits for good on a FIFO and follows
    // a link: for anything but a regular file it gets a path where nothing can ever be (below
    // /dev/null), so it keeps every value in memory and writes nothing.
    const Reading reading = readFile(path);
    std::unique_ptr<QSettings> defaults;
    if (reading.problem && holdsSomethingElse(path)) {
        markReadable(path, false, reading.problem);
        defaults = std::make_unique<UserDefaultsSettings>(QStringLiteral("/dev/null/defaults.json"), userDefaultsFormat());
    } else {
        defaults = std::make_unique<UserDefaultsSettings>(path, userDefaultsFormat());
    }
    defaults->setProperty(kProblemProperty, path);
    return defaults;
}

bool UserDefaultsSettings::event(QEvent* event)
{
    // QSettings saves on this event after a change; the save is made and checked here instead.
    if (event->type() == QEvent::UpdateRequest) {
        saveUserDefaults(*this);
        return true;
    }
    return QSettings::event(event);
}

bool saveUserDefaults(QSettings& defaults)
{
    const QString before = userDefaultsProblem(defaults);
    const bool saved = saveAndCheck(defaults);
    if (userDefaultsProblem(defaults) != before) {
        if (auto* settings = qobject_cast<UserDefaultsSettings*>(&defaults))
            Q_EMIT settings->problemChanged();
    }
    return saved;
}

namespace {

bool saveAndCheck(QSettings& defaults)
{
    const QString path = defaults.property(kProblemProperty).toString();
    {
        QMutexLocker lock(&g_unreadableMutex);
        // A file that was not read is kept as it is: that problem is reported already.
        if (path.isEmpty() || g_unreadable.contains(path))
            return false;
    }
    defaults.sync();
    // QSettings keeps the first error for good, so once one was met, the file itself says
    // whether it now holds what is in memory (someone may have fixed its owner meanwhile).
    bool saved = defaults.status() == QSettings::NoError;
    if (!saved) {
        QSettings::SettingsMap memory;
        for (const QString& key : defaults.allKeys())
            memory.insert(key, defaults.value(key));
        QSettings::SettingsMap onDisk;
        const Reading reading = readFile(path);
        saved = !reading.problem && readUserDefaults(reading.bytes.value_or(QByteArray()), onDisk)
            && writeUserDefaults(onDisk) == writeUserDefaults(memory);
    }
    QMutexLocker lock(&g_unreadableMutex);
    if (saved) {
        g_unsaved.remove(path);
        return true;
    }
    g_unsaved.insert(path);
    if (!g_loggedUnsaved.contains(path)) {
        g_loggedUnsaved.insert(path);
        qCWarning(Log::app, "preferences file not saved; changes are kept in memory only: %s", qUtf8Printable(path));
    }
    return false;
}

} // namespace

QString userDefaultsProblem(const QSettings& defaults)
{
    const QString path = defaults.property(kProblemProperty).toString();
    {
        QMutexLocker lock(&g_unreadableMutex);
        if (path.isEmpty())
            return {};
        if (!g_unreadable.contains(path)) {
            if (!g_unsaved.contains(path))
                return {};
            return QStringLiteral("Tallyvane could not save its settings file, so changes made now are lost when it "
                                  "quits. Make sure %1 and its folder belong to you and can be written (after a run "
                                  "with sudo they may belong to root), then change the setting again.")
                .arg(path);
        }
    }
    return QStringLiteral("Tallyvane could not read its settings file, so changes made now are not saved. "
                          "The file was left as it is: move or delete %1, then reopen Tallyvane to start "
                          "with fresh settings.")
        .arg(path);
}

#include "moc_UserDefaults.cpp"
