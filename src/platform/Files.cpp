#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

void writeFileAtomically(const QString& path, const QByteArray& data, int mode)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category());
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw std::system_error(error, std::generic_category());
    };
    if (::fchmod(fd, mode_t(mode)) != 0)
        fail(errno);
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw std::system_error(error, std::generic_category());
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw std::system_error(error, std::generic_category());
    }
}

bool removeTree(const QString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    return !error;
}

} // namespace platform
