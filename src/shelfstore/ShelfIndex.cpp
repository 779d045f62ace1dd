#include "shelfstore/ShelfIndex.h"

#include "core/ErrorCode.h"
#include "core/StoredFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <cmath>

namespace {

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceEpochMs = 978'307'200'000;

const QStringList& imageExtensions()
{
    static const QStringList list{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("gif"), QStringLiteral("heic"), QStringLiteral("tiff"),
                                  QStringLiteral("tif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    return list;
}

[[noreturn]] void refuse(const QString& detail)
{
    throw DecodingError(detail);
}

QString requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        refuse(QStringLiteral("missing or not a string: ") + key);
    return value.toString();
}

} // namespace

ShelfIndex::ShelfIndex(QString path) : m_path(std::move(path)) {}

std::optional<QList<ShelfIndex::Item>> ShelfIndex::read()
{
    const std::optional<QByteArray> bytes = StoredFile::read(m_path);
    if (!bytes)
        return std::nullopt;
    QList<Item> items = decode(*bytes);
    m_savedData = *bytes;
    return items;
}

void ShelfIndex::write(const QList<Item>& items)
{
    StoredFile::Lock lock = StoredFile::lock(m_path);
    StoredFile::verifyUnchanged(m_path, m_savedData);
    const QByteArray bytes = encode(items);
    if (bytes.size() > StoredFile::sizeCap)
        throw StoredFile::Error(StoredFile::Failure::tooLarge);
    StoredFile::write(m_path, bytes);
    m_savedData = bytes;
}

QString ShelfIndex::Item::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::file: return QStringLiteral("file");
    case Kind::image: return QStringLiteral("image");
    case Kind::text: return QStringLiteral("text");
    }
    return QStringLiteral("file");
}

std::optional<ShelfIndex::Item::Kind> ShelfIndex::Item::kindFromRawValue(const QString& raw)
{
    for (Kind kind : {Kind::file, Kind::image, Kind::text}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

ShelfIndex::Item::Kind ShelfIndex::Item::kindForFilename(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return Kind::file;
    return imageExtensions().contains(filename.mid(dot + 1).toLower()) ? Kind::image : Kind::file;
}

QByteArray ShelfIndex::encode(const QList<Item>& items)
{
    QJsonArray array;
    for (const Item& item : items) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces).toUpper());
        object.insert(QStringLiteral("kind"), Item::rawValue(item.kind));
        object.insert(QStringLiteral("filename"), item.filename);
        if (item.text)
            object.insert(QStringLiteral("text"), *item.text);
        object.insert(QStringLiteral("addedAt"), double(item.addedAt.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<ShelfIndex::Item> ShelfIndex::decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        refuse(QStringLiteral("not a JSON list"));
    QList<Item> items;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            refuse(QStringLiteral("an entry is not an object"));
        const QJsonObject object = value.toObject();
        Item item;
        const QString id = requiredString(object, QStringLiteral("id"));
        item.id = QUuid::fromString(id);
        if (id.size() != 36 || item.id.isNull())
            refuse(QStringLiteral("bad id"));
        const std::optional<Item::Kind> kind = Item::kindFromRawValue(requiredString(object, QStringLiteral("kind")));
        if (!kind)
            refuse(QStringLiteral("unknown kind"));
        item.kind = *kind;
        item.filename = requiredString(object, QStringLiteral("filename"));
        if (object.contains(QStringLiteral("text")))
            item.text = requiredString(object, QStringLiteral("text"));
        const QJsonValue added = object.value(QStringLiteral("addedAt"));
        if (!added.isDouble() || !std::isfinite(added.toDouble()))
            refuse(QStringLiteral("missing or not a number: addedAt"));
        item.addedAt =
            QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + qint64(std::llround(added.toDouble() * 1000)), Qt::UTC);
        // A name with a slash or ".." would point outside the item's folder.
        if (!StoredFile::isSafeName(item.filename))
            refuse(QStringLiteral("unsafe file name"));
        items.append(item);
    }
    return items;
}
