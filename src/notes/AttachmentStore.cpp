#include "notes/AttachmentStore.h"

#include "core/BoundedFile.h"
#include "core/StoredFile.h"
#include "platform/Files.h"
#include "notes/NoteJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString fallbackName = QStringLiteral("Attachment");

std::optional<QUuid> uuidFromFolderName(const QString& name)
{
    if (name.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(name);
    if (id.isNull())
        return std::nullopt;
    return id;
}

} // namespace

QString sanitizedFilename(const QString& name)
{
    QString result = name;
    result.replace(QLatin1Char('/'), QLatin1Char('-'));
    result.replace(QLatin1Char(':'), QLatin1Char('-'));
    result.replace(QChar(0), QLatin1Char('-'));
    qsizetype dots = 0;
    while (dots < result.size() && result.at(dots) == QLatin1Char('.'))
        ++dots;
    result = result.mid(dots).trimmed();
    return result.isEmpty() ? fallbackName : result;
}

AttachmentStore::AttachmentStore(QString root)
    : m_root(std::move(root))
{
}

QString AttachmentStore::filePath(const NoteAttachment& attachment) const
{
    const QString name = StoredFile::isSafeName(attachment.filename) ? attachment.filename : fallbackName;
    return m_root + QLatin1Char('/') + NoteJson::uuidText(attachment.id) + QLatin1Char('/') + name;
}

NoteAttachment AttachmentStore::importFile(const QString& source, int existingCount, const QDateTime& createdAt)
{
    using E = AttachmentImportError;
    if (existingCount >= countLimit)
        throw AttachmentImportFailure(E::tooMany);
    if (source.isEmpty() || !QDir::isAbsolutePath(source))
        throw AttachmentImportFailure(E::notAFile);
    const QByteArray native = QFile::encodeName(source);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw AttachmentImportFailure(E::notAFile);
    if (::access(native.constData(), R_OK) != 0)
        throw AttachmentImportFailure(E::unreadable);
    if (qint64(st.st_size) > byteLimit)
        throw AttachmentImportFailure(E::tooLarge);

    NoteAttachment record;
    record.id = QUuid::createUuid();
    record.filename = sanitizedFilename(QFileInfo(source).fileName());
    if (!StoredFile::isSafeName(record.filename))
        record.filename = fallbackName;
    // The content type as this system names it: by content and name, else generic data.
    record.contentType = QMimeDatabase().mimeTypeForFile(source).name();
    record.createdAt = createdAt;

    {
        QMutexLocker lock(&m_mutex);
        m_reserved.insert(record.id);
    }
    const QString folder = m_root + QLatin1Char('/') + NoteJson::uuidText(record.id);
    try {
        StoredFile::ensureFolder(m_root);
        StoredFile::ensureFolder(folder);
        record.byteCount = BoundedFile::copy(source, folder + QLatin1Char('/') + record.filename, byteLimit);
    } catch (...) {
        platform::removeTree(folder);
        release(record.id);
        throw AttachmentImportFailure(E::unreadable);
    }
    return record;
}

void AttachmentStore::release(const QUuid& id)
{
    QMutexLocker lock(&m_mutex);
    m_reserved.remove(id);
}

void AttachmentStore::removeUnreferenced(const QSet<QUuid>& keep)
{
    // Only a real folder of ours is listed: a symbolic link in its place is never entered.
    struct stat st {};
    if (::lstat(QFile::encodeName(m_root).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    const QDir folder(m_root);
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        const std::optional<QUuid> id = uuidFromFolderName(name);
        if (!id || keep.contains(*id))
            continue;
        QMutexLocker lock(&m_mutex);  // an import cannot reserve this id meanwhile: ids are new
        if (m_reserved.contains(*id))
            continue;
        platform::removeTree(m_root + QLatin1Char('/') + name);
    }
}
