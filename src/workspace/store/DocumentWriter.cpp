#include "workspace/store/DocumentWriter.h"

#include "app/core/ErrorCode.h"
#include "app/core/StoredFile.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "workspace/store/NoteJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion, result] { completion(result); }, Qt::QueuedConnection);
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

namespace {

// The advisory lock on "<document>.lock", held for one write.
class WriteLock {
public:
    explicit WriteLock(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            const int error = errno;
            throw PosixError(error > 0 && error < 4096 ? error : EIO);
        }
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            throw StoredFile::Error(StoredFile::Failure::busy);
        }
    }
    ~WriteLock()
    {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace

QByteArray DocumentWriter::writeNow(const Encode& encode)
{
    const QString folder = QFileInfo(m_setup.path).absolutePath();
    if (!platform::ensurePrivateFolder(folder))
        throw std::system_error(errno ? errno : EACCES, std::generic_category());
    const WriteLock lock(lockPath());
    return replaceFile(encode);
}

QByteArray DocumentWriter::replaceFile(const Encode& encode)
{
    StoredFile::verifyUnchanged(m_setup.path, m_setup.expected);
    QByteArray bytes = encode();
    if (bytes.size() > StoredFile::sizeCap)
        throw StoredFile::Error(StoredFile::Failure::tooLarge);
    if (m_setup.backups && m_setup.expected)
        StoredFile::backup(m_setup.path, *m_setup.backups, QString::number(m_setup.revision));
    platform::writeFileAtomically(m_setup.path, bytes, 0600);
    m_setup.expected = bytes;
    if (const std::optional<std::uint64_t> revision = NoteJson::revisionOf(bytes))
        m_setup.revision = *revision;
    if (m_setup.backups)
        pruneBackups(*m_setup.backups);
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
    const QDir dir(folder);
    if (!dir.exists())
        return;
    struct Entry {
        QString path;
        std::optional<qint64> modified;  // nanoseconds
    };
    std::vector<Entry> backups;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Unsorted)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!isBackupFile(path))
            continue;
        struct stat st {};
        std::optional<qint64> modified;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            modified = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        backups.push_back({path, modified});
    }
    std::stable_sort(backups.begin(), backups.end(), [](const Entry& a, const Entry& b) {
        return a.modified.value_or(std::numeric_limits<qint64>::min())
            > b.modified.value_or(std::numeric_limits<qint64>::min());
    });
    for (size_t i = backupsKept; i < backups.size(); ++i)
        ::unlink(QFile::encodeName(backups[i].path).constData());
}
