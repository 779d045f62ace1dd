#include "shelfstore/ShelfStore.h"

#include "core/Assign.h"
#include "core/BoundedFile.h"
#include "core/StoredFile.h"
#include "core/TextFormats.h"
#include "platform/Files.h"
#include "notes/AttachmentStore.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kFallbackName = QStringLiteral("Attachment");

// The name a copy gets: made safe to store, and "Attachment" when even that leaves a name
// that is not a plain file name (" .." trims to "..").
QString copyName(const QString& name)
{
    const QString sanitized = sanitizedFilename(name);
    return StoredFile::isSafeName(sanitized) ? sanitized : kFallbackName;
}

// The first n user-perceived characters.
QString leftCharacters(const QString& text, int n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < n && finder.toNextBoundary() >= 0)
        ++count;
    return count < n ? text : text.left(finder.position());
}

QString cleanedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool sameContents(const QString& a, const QString& b)
{
    try {
        BoundedFile::Handle first = BoundedFile::open(a, BoundedFile::noLimit);
        BoundedFile::Handle second = BoundedFile::open(b, BoundedFile::noLimit);
        if (first.size() != second.size())
            return false;
        for (;;) {
            const QByteArray x = first.read(BoundedFile::chunkSize);
            const QByteArray y = second.read(BoundedFile::chunkSize);
            if (x != y)
                return false;
            if (x.isEmpty())
                return true;
        }
    } catch (...) {
        return false;
    }
}

} // namespace

ShelfStore::ShelfStore(QString root, QObject* parent)
    : QObject(parent), m_root(std::move(root)), m_index(m_root + QStringLiteral("/tray.json"))
{
    load();
}

QString ShelfStore::folderPath(const QUuid& id) const
{
    return m_root + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper();
}

QString ShelfStore::filePath(const Item& item) const
{
    return folderPath(item.id) + QLatin1Char('/') + item.filename;
}

void ShelfStore::setItems(QList<Item> items)
{
    m_items = std::move(items);
    Q_EMIT itemsChanged();
    Q_EMIT changed();
}

void ShelfStore::setLoadError(std::optional<QString> message)
{
    if (!assignChanged(m_loadError, std::move(message)))
        return;
    Q_EMIT loadErrorChanged();
    Q_EMIT changed();
}

void ShelfStore::setSaveError(std::optional<QString> message)
{
    if (!assignChanged(m_saveError, std::move(message)))
        return;
    Q_EMIT saveErrorChanged();
    Q_EMIT changed();
}

void ShelfStore::load()
{
    try {
        StoredFile::ensureFolder(m_root);
        std::optional<QList<Item>> items = m_index.read();
        if (!items) {
            setLoadError(std::nullopt);
            return;
        }
        setItems(std::move(*items));
        setLoadError(std::nullopt);
    } catch (...) {
        setLoadError(kLoadFailed);
    }
}

bool ShelfStore::save(const QList<Item>& items)
{
    try {
        m_index.write(items);
        setSaveError(std::nullopt);
        return true;
    } catch (...) {
        setSaveError(kSaveFailed);
        return false;
    }
}

bool ShelfStore::writeItemFile(const QByteArray& data, const QUuid& id, const QString& filename)
{
    try {
        const QString folder = folderPath(id);
        StoredFile::ensureFolder(folder);
        QFile file(folder + QLatin1Char('/') + filename);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(data) != data.size() || !file.flush())
            throw std::runtime_error("write failed");
        return true;
    } catch (...) {
        setSaveError(kItemNotSaved);
        return false;
    }
}

QCoro::Task<QList<ShelfStore::Item>> ShelfStore::add(DroppedPayload payload, QDateTime date)
{
    if (payload.isText())
        co_return co_await addText(payload.text(), date);
    co_return co_await addFiles(payload.filePaths(), date);
}

DroppedPayload ShelfStore::payload(const Item& item) const
{
    if (item.kind == Item::Kind::text)
        return DroppedPayload::text(item.text.value_or(QString()));
    return DroppedPayload::files({QUrl::fromLocalFile(filePath(item))});
}

bool ShelfStore::beginImport()
{
    if (m_loadError)
        return false;
    if (m_items.size() >= itemLimit) {
        setSaveError(kFull);
        return false;
    }
    if (m_isImporting)
        return false;
    m_isImporting = true;
    setSaveError(std::nullopt);
    return true;
}

QCoro::Task<QList<ShelfStore::Item>> ShelfStore::addText(QString text, QDateTime date)
{
    if (!beginImport())
        co_return {};

    const QString trimmed = text.trimmed();
    QList<Item> added;
    const bool known = std::any_of(m_items.begin(), m_items.end(),
                                   [&](const Item& item) { return item.kind == Item::Kind::text && item.text == trimmed; });
    const QByteArray bytes = trimmed.toUtf8();
    if (trimmed.isEmpty() || known) {
        // nothing to add, and nothing to say
    } else if (bytes.size() > textByteLimit) {
        setSaveError(kTextTooLong);
    } else {
        Item item;
        item.id = QUuid::createUuid();
        item.kind = Item::Kind::text;
        item.filename = copyName(leftCharacters(shortTitle(trimmed), 40) + QStringLiteral(".txt"));
        item.text = trimmed;
        item.addedAt = date;
        if (writeItemFile(bytes, item.id, item.filename))
            added.append(item);
    }
    co_return finishAdd(added);
}

QCoro::Task<QList<ShelfStore::Item>> ShelfStore::addFiles(QStringList paths, QDateTime date)
{
    if (!beginImport())
        co_return {};

    QStringList existing;
    for (const Item& item : std::as_const(m_items))
        existing.append(filePath(item));
    const QStringList taken = paths.mid(0, itemLimit - m_items.size());

    QList<Item> added;
    for (const QString& path : taken) {
        QFuture<bool> duplicate = QtConcurrent::run([path, existing] { return isDuplicate(path, existing); });
        if (co_await duplicate)
            continue;
        Item item;
        item.id = QUuid::createUuid();
        item.filename = copyName(QFileInfo(path).fileName());
        item.kind = Item::kindForFilename(item.filename);
        item.addedAt = date;
        QFuture<bool> copied = QtConcurrent::run([path, folder = folderPath(item.id), name = item.filename] {
            try {
                copyFile(path, folder, name);
                return true;
            } catch (...) {
                return false;
            }
        });
        if (co_await copied)
            added.append(item);
        else
            setSaveError(kCopyFailed);
    }
    co_return finishAdd(added);
}

QList<ShelfStore::Item> ShelfStore::finishAdd(const QList<Item>& added)
{
    if (added.isEmpty()) {
        m_isImporting = false;
        return {};
    }
    // The list may have changed while the copies ran.
    QList<Item> next = m_items;
    next.append(added);
    const std::optional<QString> message = m_saveError;
    if (!save(next)) {
        // Nothing refers to the copies just made: they go, and the shelf is as it was.
        for (const Item& item : added)
            QDir(folderPath(item.id)).removeRecursively();
        m_isImporting = false;
        return {};
    }
    setSaveError(message);
    setItems(std::move(next));
    m_isImporting = false;
    return added;
}

void ShelfStore::remove(const QUuid& id)
{
    if (m_loadError)
        return;
    QList<Item> next = m_items;
    const auto found = std::find_if(next.begin(), next.end(), [&](const Item& item) { return item.id == id; });
    if (found == next.end())
        return;
    next.erase(found);
    if (!save(next))
        return;
    setItems(std::move(next));
    // Never follows a link: a linked item folder is unlinked, not entered.
    platform::removeTree(folderPath(id));
}

void ShelfStore::removeItems(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (const std::optional<Item> found = item(path))
            remove(found->id);
    }
}

std::optional<ShelfStore::Item> ShelfStore::item(const QString& path) const
{
    const QString wanted = cleanedPath(path);
    for (const Item& item : m_items) {
        if (cleanedPath(filePath(item)) == wanted)
            return item;
    }
    return std::nullopt;
}

bool ShelfStore::isDuplicate(const QString& path, const QStringList& existing)
{
    const QString dropped = cleanedPath(path);
    const QString droppedName = QFileInfo(dropped).fileName();
    for (const QString& candidate : existing) {
        const QString kept = cleanedPath(candidate);
        if (kept == dropped)
            return true;
        if (QFileInfo(kept).fileName() == droppedName && sameContents(dropped, kept))
            return true;
    }
    return false;
}

qint64 ShelfStore::copyFile(const QString& source, const QString& folder, const QString& filename)
{
    StoredFile::ensureFolder(folder);
    return BoundedFile::copy(source, folder + QLatin1Char('/') + filename, fileByteLimit);
}

#include "moc_ShelfStore.cpp"
