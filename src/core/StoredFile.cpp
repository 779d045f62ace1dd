#include "core/StoredFile.h"

#include "core/BoundedFile.h"
#include "core/ErrorCode.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// lstat of path: false when nothing is there (a missing folder on the way included).
bool statItem(const QString& path, struct stat& st)
{
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throwErrno(errno);
}

// The file's creation or modification time in nanoseconds (creation falls back to
// modification where the file system keeps none); the distant past when unreadable.
qint64 ageNs(const QString& path, StoredFile::Backups::Age age)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return std::numeric_limits<qint64>::min();
    const bool created = age == StoredFile::Backups::Age::created && (sx.stx_mask & STATX_BTIME);
    const statx_timestamp& t = created ? sx.stx_btime : sx.stx_mtime;
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// "<prefix>-<the clock's time in UTC, ':' as '-'>-<UPPER-CASE UUID>.json" in folder.
QString backupPath(const QString& folder, const QString& prefix, const platform::Clock& clock)
{
    QString stamp = clock.now().toUTC().toString(Qt::ISODate);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return folder + QLatin1Char('/') + prefix + QLatin1Char('-') + stamp + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

} // namespace

// --- folders ---------------------------------------------------------------------------

void StoredFile::ensureFolder(const QString& path)
{
    errno = 0;
    if (!platform::ensurePrivateFolder(path))
        throwErrno(errno);
}

void StoredFile::ensureFolderOf(const QString& path)
{
    ensureFolder(QFileInfo(path).path());
}

// --- reading ---------------------------------------------------------------------------

std::optional<QByteArray> StoredFile::read(const QString& path, qint64 cap)
{
    if (path.isEmpty())
        throw Error(Failure::notRegularFile);
    struct stat st {};
    if (!statItem(path, st))
        return std::nullopt;
    if (!S_ISREG(st.st_mode))
        throw Error(Failure::notRegularFile);
    return BoundedFile::read(path, cap, readPadding);
}

void StoredFile::verifyUnchanged(const QString& path, const std::optional<QByteArray>& expected)
{
    if (path.isEmpty())
        throw Error(Failure::notRegularFile);
    struct stat st {};
    if (!statItem(path, st)) {
        if (expected)
            throw Error(Failure::changedSinceRead);
        return;
    }
    if (!S_ISREG(st.st_mode))
        throw Error(Failure::notRegularFile);
    if (!expected)
        throw Error(Failure::changedSinceRead);
    BoundedFile::Handle file = BoundedFile::open(path, sizeCap);
    if (file.size() != expected->size())
        throw Error(Failure::changedSinceRead);
    qint64 done = 0;
    for (;;) {
        const QByteArray piece = file.read(BoundedFile::chunkSize);
        if (piece.isEmpty())
            break;
        if (done + piece.size() > expected->size()
            || std::memcmp(piece.constData(), expected->constData() + done, size_t(piece.size())) != 0)
            throw Error(Failure::changedSinceRead);
        done += piece.size();
    }
    if (done != expected->size())
        throw Error(Failure::changedSinceRead);
}

// --- the lock --------------------------------------------------------------------------

StoredFile::Lock::Lock(Lock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

StoredFile::Lock& StoredFile::Lock::operator=(Lock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

StoredFile::Lock::~Lock()
{
    release();
}

void StoredFile::Lock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

QString StoredFile::lockPath(const QString& path)
{
    return path + QStringLiteral(".lock");
}

StoredFile::Lock StoredFile::lock(const QString& path)
{
    const QByteArray native = QFile::encodeName(lockPath(path));
    int fd;
    do {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwErrno(errno);
    // Held by another open of the lock file, in this process or another: no waiting, no retry.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw Error(Failure::busy);
    }
    return Lock(fd);
}

// --- writing ---------------------------------------------------------------------------

void StoredFile::write(const QString& path, const QByteArray& bytes, int mode)
{
    if (bytes.size() > sizeCap)
        throw Error(Failure::tooLarge);
    platform::writeFileAtomically(path, bytes, mode);
}

void StoredFile::replace(const QString& path, const QByteArray& bytes, const std::optional<Backups>& backups)
{
    const QByteArrayView whole(bytes);
    replace(path, std::span<const QByteArrayView>(&whole, 1), backups);
}

void StoredFile::replace(const QString& path, std::span<const QByteArrayView> pieces, const std::optional<Backups>& backups,
                         platform::WriteSync sync)
{
    qint64 size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    if (size > sizeCap)
        throw Error(Failure::tooLarge);
    if (backups && !backups->clock)
        throw std::invalid_argument("backups without a clock");
    struct stat st {};
    QString made; // the backup this call made
    if (backups && statItem(path, st)) {
        // The version about to be replaced keeps its inode under the backup's name: the new
        // version is renamed over the path, never written into that inode, so a second link
        // is a whole backup without copying (or syncing) its bytes again. A link that cannot
        // be made (another file system, one without links) or a file that is not plainly a
        // file of ours within the cap is copied as before.
        bool linked = false;
        if (S_ISREG(st.st_mode) && st.st_size <= sizeCap && st.st_uid == ::geteuid()) {
            ensureFolder(backups->folder);
            const QString destination = backupPath(backups->folder, backups->prefix, *backups->clock);
            linked = ::link(QFile::encodeName(path).constData(), QFile::encodeName(destination).constData()) == 0;
            if (linked && (st.st_mode & 07777) != 0600)
                ::fchmodat(AT_FDCWD, QFile::encodeName(destination).constData(), 0600, AT_SYMLINK_NOFOLLOW);
            if (linked)
                made = destination;
        }
        if (!linked)
            made = backup(path, backups->folder, backups->prefix, *backups->clock);
    }
    try {
        platform::writeFileAtomically(path, pieces, 0600, sync);
    } catch (...) {
        // The version is still in place: a backup of it would be no version of its own (as a
        // link, the very file, which a later change in place would reach too).
        if (!made.isEmpty())
            ::unlink(QFile::encodeName(made).constData());
        throw;
    }
    if (backups)
        pruneBackups(*backups);
}

QString StoredFile::backup(const QString& source, const QString& folder, const QString& prefix,
                          const platform::Clock& clock)
{
    ensureFolder(folder);
    const QString destination = backupPath(folder, prefix, clock);
    BoundedFile::copy(source, destination, sizeCap);
    return destination;
}

QStringList StoredFile::listBackups(const Backups& backups)
{
    const QDir folder(backups.folder);
    if (backups.folder.isEmpty() || !folder.exists())
        return {};
    std::vector<std::pair<qint64, QString>> dated;
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (backups.isBackup && backups.isBackup(info.fileName()))
            dated.emplace_back(ageNs(info.absoluteFilePath(), backups.age), info.absoluteFilePath());
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList paths;
    paths.reserve(qsizetype(dated.size()));
    for (auto& entry : dated)
        paths.append(std::move(entry.second));
    return paths;
}

void StoredFile::pruneBackups(const Backups& backups)
{
    const QStringList dated = listBackups(backups);
    for (qsizetype i = qsizetype(std::max(backups.keep, 0)); i < dated.size(); ++i)
        QFile::remove(dated[i]);
}

void StoredFile::removeTemporaries(const QString& path)
{
    // platform::writeFileAtomically names its temporary file "<name>.tmp-XXXXXX". The names
    // are compared as they are (a wildcard pattern would read "[" or "*" in the file's own name
    // as one, and costs a pattern compilation on every pass of the ledger worker).
    const QFileInfo file(path);
    const QDir folder = file.dir();
    const QString prefix = file.fileName() + QStringLiteral(".tmp-");
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(prefix) && name.size() > prefix.size())
            QFile::remove(folder.filePath(name));
    }
}

QString StoredFile::setAside(const QString& path, const QString& label, const platform::Clock& clock)
{
    const QFileInfo file(path);
    QString stamp = clock.now().toUTC().toString(Qt::ISODate);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString stem = file.path() + QLatin1Char('/') + file.completeBaseName() + QLatin1Char('.') + label
        + QLatin1Char('-') + stamp;
    const QString extension = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    const QByteArray source = QFile::encodeName(path);
    for (int attempt = 1;; ++attempt) {
        const QString target = stem + (attempt > 1 ? QLatin1Char('-') + QString::number(attempt) : QString()) + extension;
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(target).constData(), RENAME_NOREPLACE)
            == 0)
            return target;
        if (errno != EEXIST || attempt >= 100)
            throwErrno(errno);
    }
}

bool StoredFile::isSafeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
