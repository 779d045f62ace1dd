#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

void writeFileAtomically(const QString& path, const QByteArray& data, int mode)
{
    const QByteArrayView whole(data);
    writeFileAtomically(path, std::span<const QByteArrayView>(&whole, 1), mode);
}

void writeFileAtomically(const QString& path, std::span<const QByteArrayView> pieces, int mode, WriteSync sync)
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
    // One call for all the pieces, again from where a short write stopped.
    std::vector<iovec> left;
    for (const QByteArrayView piece : pieces) {
        if (!piece.isEmpty())
            left.push_back({const_cast<char*>(piece.data()), std::size_t(piece.size())});
    }
    std::size_t first = 0;
    while (first < left.size()) {
        const int count = int(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, left.data() + first, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (n == 0)
            fail(EIO);
        while (n > 0) {
            iovec& piece = left[first];
            const std::size_t done = std::min<std::size_t>(std::size_t(n), piece.iov_len);
            piece.iov_base = static_cast<char*>(piece.iov_base) + done;
            piece.iov_len -= done;
            n -= ssize_t(done);
            if (piece.iov_len == 0)
                ++first;
        }
    }
    if (sync == WriteSync::beforeRename && ::fsync(fd) != 0)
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
