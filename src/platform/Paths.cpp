#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const QString kAppFolder = QStringLiteral("com.orvale.tallyvane");

QString xdgFolder(const char* variable, const QString& fallbackBelowHome, const QString& home = QDir::homePath())
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return home + QLatin1Char('/') + fallbackBelowHome;
}

QString joined(const QString& base, const QString& relative)
{
    return relative.isEmpty() ? base : base + QLatin1Char('/') + relative;
}

// Sets the mode of the folder at path through a descriptor opened without following a link at
// its last component, so a link put in its place never hands its target's mode to us.
bool setModeOfFolder(const QByteArray& path, mode_t mode)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::fchmod(fd, mode) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return done;
}

// mkdir -p with mode 0700 (whatever the umask) for every folder it creates, and only for those:
// a folder that was already there keeps its mode. True when path exists afterwards.
bool makePath(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0)
        return true;
    const int slash = path.lastIndexOf('/');
    if (slash > 0 && !makePath(path.left(slash)))
        return false;
    if (::mkdir(path.constData(), 0700) == 0)
        return setModeOfFolder(path, 0700);
    return errno == EEXIST;
}

} // namespace

QString configHome() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString dataHome() { return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString cacheHome() { return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")); }
QString configHome(const QString& home) { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"), home); }
QString dataHome(const QString& home) { return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"), home); }

QString dataFolder() { return dataHome() + QLatin1Char('/') + kAppFolder; }
QString dataPath(const QString& relative) { return joined(dataFolder(), relative); }

QString configFolder() { return configHome() + QLatin1Char('/') + kAppFolder; }
QString userDefaultsFile() { return configFolder() + QStringLiteral("/defaults.json"); }

QString otherToolConfigFolder(const QString& name, const QString& relative)
{
    return joined(configHome() + QLatin1Char('/') + name, relative);
}

QString homePath(const QString& relative) { return joined(QDir::homePath(), relative); }

QString autostartFolder() { return configHome() + QStringLiteral("/autostart"); }

bool ensurePrivateFolder(const QString& path)
{
    const auto refuse = [](int error) {
        errno = error;
        return false;
    };
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return refuse(EINVAL);
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (!makePath(native))
        return false;
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return refuse(ENOTDIR);
    if (st.st_uid != ::geteuid())
        return refuse(EACCES);
    return true;
}

bool ensureOwnPrivateFolder(const QString& path)
{
    if (!ensurePrivateFolder(path))
        return false;
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            errno = ENOTDIR;
        return false;
    }
    // What the descriptor holds is checked again: the path may have changed since.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    int error = errno;
    if (ok && st.st_uid != ::geteuid()) {
        ok = false;
        error = EACCES;
    } else if (ok && (st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        ok = false;
        error = errno;
    }
    ::close(fd);
    errno = error;
    return ok;
}

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString base;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        base = QDir::cleanPath(runtime);
    else
        base = cacheHome();
    return base + QLatin1Char('/') + kAppFolder;
}

std::optional<QString> stagingFolder()
{
    const QString folder = runtimeFolder();
    if (!ensurePrivateFolder(folder))
        return std::nullopt;
    return folder;
}

} // namespace platform
