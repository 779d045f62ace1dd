#include "notes/DocumentWriter.h"

#include "core/StoredFile.h"
#include "platform/Clock.h"
#include "notes/NoteJson.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

std::shared_ptr<DocumentWriter> DocumentWriter::create(Setup setup)
{
    return std::shared_ptr<DocumentWriter>(new DocumentWriter(std::move(setup)));
}

DocumentWriter::DocumentWriter(Setup setup)
    : m_setup(std::move(setup))
    , m_queue(m_setup.label)
{
}

void DocumentWriter::write(Encode encode, Completion completion)
{
    m_queue.post([self = shared_from_this(), encode = std::move(encode), completion = std::move(completion)] {
        DocumentWriteResult result;
        try {
            result.bytes = self->writeNow(encode);
        } catch (...) {
            result.error = std::current_exception();
        }
        // Completions run on the main thread, in the order of the writes.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [completion, result] { completion(result); }, Qt::QueuedConnection);
    });
}

DocumentWriteResult DocumentWriter::writeAndWait(Encode encode)
{
    DocumentWriteResult result;
    std::shared_ptr<DocumentWriter> self = shared_from_this();
    m_queue.runAndWait([&] {
        try {
            result.bytes = self->writeNow(encode);
        } catch (...) {
            result.error = std::current_exception();
        }
    });
    return result;
}

QByteArray DocumentWriter::writeNow(const Encode& encode)
{
    StoredFile::ensureFolderOf(m_setup.path);
    const StoredFile::Lock lock = StoredFile::lock(m_setup.path);
    // A writer killed in the middle of a write leaves its temporary file behind.
    StoredFile::removeTemporaries(m_setup.path);
    return replaceFile(encode);
}

QByteArray DocumentWriter::replaceFile(const Encode& encode)
{
    StoredFile::verifyUnchanged(m_setup.path, m_setup.expected);
    QByteArray bytes = encode();
    if (bytes.size() > StoredFile::sizeCap)
        throw StoredFile::Error(StoredFile::Failure::tooLarge);
    std::optional<StoredFile::Backups> backups;
    if (m_setup.backups) {
        backups = StoredFile::Backups{*m_setup.backups, QString::number(m_setup.revision), &DocumentWriter::isBackupFile,
                                      StoredFile::Backups::Age::modified, backupsKept, m_setup.clock.get()};
    }
    StoredFile::replace(m_setup.path, bytes, backups);
    m_setup.expected = bytes;
    if (const std::optional<std::uint64_t> revision = NoteJson::revisionOf(bytes))
        m_setup.revision = *revision;
    return bytes;
}

bool DocumentWriter::isBackupFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (QFileInfo(name).suffix() != QLatin1String("json"))
        return false;
    const QStringList pieces = name.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return false;
    QString number = pieces.first();
    if (number.startsWith(QLatin1Char('+')))
        number.remove(0, 1);
    if (number.isEmpty() || !std::all_of(number.cbegin(), number.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    number.toULongLong(&ok);
    return ok;
}

void DocumentWriter::pruneBackups(const QString& folder)
{
    StoredFile::pruneBackups(StoredFile::Backups{folder, QString(), &DocumentWriter::isBackupFile,
                                                 StoredFile::Backups::Age::modified, backupsKept});
}
