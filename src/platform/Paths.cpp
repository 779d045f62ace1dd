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

QString xdgFolder(const char* variable, const QString& fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

QString joined(const QString& base, const QString& relative)
{
    return relative.isEmpty() ? base : base + QLatin1Char('/') + relative;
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
        return ::chmod(path.constData(), 0700) == 0;
    return errno == EEXIST;
}

} // namespace

QString configHome() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString dataHome() { return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString cacheHome() { return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")); }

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

std::optional<QString> stagingFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString base;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        base = QDir::cleanPath(runtime);
    else
        base = cacheHome();
    const QString folder = base + QLatin1Char('/') + kAppFolder;
    if (!ensurePrivateFolder(folder))
        return std::nullopt;
    return folder;
}

} // namespace platform
