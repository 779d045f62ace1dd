#include "core/BoundedFile.h"
#include "core/ErrorCode.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void fail(BoundedFile::Failure failure)
{
    throw BoundedFile::Error(failure);
}

QByteArray nativePath(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        fail(BoundedFile::Failure::notRegularFile);
    return QFile::encodeName(path);
}

// Reads up to max bytes, retrying on EINTR; throws on a read error.
qint64 readSome(int fd, char* buffer, qint64 max, qint64 offset = -1)
{
    for (;;) {
        const ssize_t n = offset < 0 ? ::read(fd, buffer, size_t(max)) : ::pread(fd, buffer, size_t(max), off_t(offset));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            throwErrno(errno);
    }
}

void writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno);
        }
        data += n;
        size -= n;
    }
}

} // namespace

BoundedFile::Handle::Handle(int fd, qint64 size, QDateTime modified)
    : m_fd(fd), m_size(size), m_modified(std::move(modified))
{
}

BoundedFile::Handle::Handle(Handle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_modified(std::move(other.m_modified))
{
}

BoundedFile::Handle& BoundedFile::Handle::operator=(Handle&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_modified = std::move(other.m_modified);
    }
    return *this;
}

BoundedFile::Handle::~Handle()
{
    close();
}

void BoundedFile::Handle::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QByteArray BoundedFile::Handle::read(qint64 max)
{
    QByteArray buffer(qsizetype(qMin(max, chunkSize * 16)), Qt::Uninitialized);
    const qint64 n = readSome(m_fd, buffer.data(), buffer.size());
    buffer.truncate(qsizetype(n));
    return buffer;
}

QByteArray BoundedFile::Handle::readAt(qint64 offset, qint64 max)
{
    if (offset < 0)
        throwErrno(EINVAL);
    QByteArray buffer(qsizetype(qMin(max, chunkSize * 16)), Qt::Uninitialized);
    const qint64 n = readSome(m_fd, buffer.data(), buffer.size(), offset);
    buffer.truncate(qsizetype(n));
    return buffer;
}

void BoundedFile::Handle::seek(qint64 offset)
{
    if (::lseek(m_fd, off_t(offset), SEEK_SET) < 0)
        throwErrno(errno);
}

std::unique_ptr<QFile> BoundedFile::Handle::toFile()
{
    auto file = std::make_unique<QFile>();
    if (!file->open(m_fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return nullptr;
    m_fd = -1;
    return file;
}

BoundedFile::Handle BoundedFile::open(const QString& path, qint64 limit)
{
    const QByteArray native = nativePath(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail(Failure::unreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(Failure::notRegularFile);
    }
    if (st.st_size < 0 || qint64(st.st_size) > limit) {
        ::close(fd);
        fail(Failure::tooLarge);
    }
    const qint64 modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    return Handle(fd, qint64(st.st_size), QDateTime::fromMSecsSinceEpoch(modifiedMs, Qt::UTC));
}

QByteArray BoundedFile::read(const QString& path, qint64 limit, qsizetype spare)
{
    Handle handle = open(path, limit);
    // Sized for the file as it was at open plus one byte, to notice growth without another
    // pass; a file that keeps growing is read on in chunks up to one byte past the limit.
    QByteArray data;
    data.reserve(qsizetype(handle.size()) + 1 + spare);
    data.resize(qsizetype(handle.size()) + 1);
    const qint64 ceiling = limit < noLimit ? limit + 1 : noLimit;
    qint64 done = 0;
    for (;;) {
        if (done == data.size()) {
            const qint64 grown = qMin(ceiling, qint64(data.size()) + chunkSize);
            data.reserve(qsizetype(grown) + spare);
            data.resize(qsizetype(grown));
        }
        const qint64 n = readSome(handle.fd(), data.data() + done, data.size() - done);
        if (n == 0)
            break;
        done += n;
        if (done > limit)
            fail(Failure::tooLarge);
    }
    data.resize(qsizetype(done));
    return data;
}

qint64 BoundedFile::copy(const QString& source, const QString& destination, qint64 limit)
{
    Handle input = open(source, limit);
    const QByteArray target = nativePath(destination);
    int out;
    do {
        out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (out < 0 && errno == EINTR);
    if (out < 0)
        fail(Failure::unreadable);

    qint64 total = 0;
    try {
        QByteArray chunk(qsizetype(chunkSize), Qt::Uninitialized);
        for (;;) {
            const qint64 n = readSome(input.fd(), chunk.data(), chunkSize);
            if (n == 0)
                break;
            if (n > limit - total)
                fail(Failure::tooLarge);
            writeAll(out, chunk.constData(), n);
            total += n;
        }
        if (::fsync(out) != 0)
            throwErrno(errno);
    } catch (...) {
        ::close(out);
        ::unlink(target.constData());
        throw;
    }
    ::close(out);
    return total;
}
