#include "ledger/LedgerFiles.h"

#include "platform/Files.h"

#include "ledger/LedgerErrors.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace LedgerFiles {

namespace {

[[noreturn]] void throwErrno(int error)
{
    throw std::system_error(error ? error : EIO, std::generic_category());
}

void writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno);
        }
        data += written;
        size -= written;
    }
}

} // namespace

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void makeFolders(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throwErrno(ENOTDIR);
        return;
    }
    const QString parent = QFileInfo(path).path();
    if (!parent.isEmpty() && parent != path)
        makeFolders(parent);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throwErrno(errno);
}

std::optional<QByteArray> readStored(const QString& path, qint64 cap)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throwErrno(errno);
    }
    if (!S_ISREG(st.st_mode))
        throw StoredFile::Error(StoredFile::Failure::notRegularFile);
    Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        throwErrno(errno);
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw StoredFile::Error(StoredFile::Failure::notRegularFile);
    if (st.st_size < 0 || st.st_size > cap)
        throw StoredFile::Error(StoredFile::Failure::tooLarge);
    // Room for one byte more than expected (to notice growth) and for the JSON parser's
    // padding, so the bytes can be parsed where they are.
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size) + 65536 + 64);
    bytes.resize(qsizetype(st.st_size) + 1);
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(std::min<qint64>(cap + 1, bytes.size() + 65536));
        const ssize_t got = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno);
        }
        if (got == 0)
            break;
        done += got;
        if (done > cap)
            throw StoredFile::Error(StoredFile::Failure::tooLarge);
    }
    bytes.resize(qsizetype(done));
    return bytes;
}

void writeAtomically(const QString& path, const QByteArray& bytes)
{
    platform::writeFileAtomically(path, bytes, 0600);
}

void copyExclusive(const QString& source, const QString& destination)
{
    Descriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        throwErrno(errno);
    const QByteArray target = QFile::encodeName(destination);
    Descriptor out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        throwErrno(errno);
    try {
        ::fchmod(out.get(), 0600);
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throwErrno(errno);
            }
            if (got == 0)
                break;
            writeAll(out.get(), buffer, got);
        }
        if (::fsync(out.get()) != 0)
            throwErrno(errno);
    } catch (...) {
        ::unlink(target.constData());
        throw;
    }
}

bool holds(const QString& path, const std::optional<QByteArray>& expected)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return !expected;
        throwErrno(errno);
    }
    if (!S_ISREG(st.st_mode))
        throw StoredFile::Error(StoredFile::Failure::notRegularFile);
    if (!expected || st.st_size != expected->size())
        return false;
    Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        throwErrno(errno);
    char buffer[65536];
    qint64 done = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno);
        }
        if (got == 0)
            return done == expected->size();
        if (done + got > expected->size() || std::memcmp(buffer, expected->constData() + done, size_t(got)) != 0)
            return false;
        done += got;
    }
}

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace LedgerFiles
