#include "platform/LauncherEntry.h"

#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Outside any namespace, as the resource macro requires.
static void initLauncherResources()
{
    Q_INIT_RESOURCE(launcher_entry);
}

namespace platform {
namespace {

QByteArray resource(const QString& name)
{
    initLauncherResources();
    QFile file(QStringLiteral(":/launcher/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A regular file's contents, read without following a link or waiting on a FIFO; none for
// anything else or a missing file, an empty array for a file that cannot be read.
std::optional<QByteArray> readRegularFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> contents;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.resize(n > 0 ? qsizetype(n) : 0);
        contents = bytes;
    }
    ::close(fd);
    return contents;
}

bool isOurs(const QByteArray& entry)
{
    for (const QByteArray& line : entry.split('\n'))
        if (line.trimmed() == LauncherEntry::kMark)
            return true;
    return false;
}

// A folder's path for comparing: through its links when it exists, else as written, cleaned.
QString sameFolderKey(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QString writeError() { return QStringLiteral("storage_") + QString::number(int(QFileDevice::WriteError)); }

// Writes the file unless it already holds exactly these bytes.
void writeIfChanged(const QString& path, const QByteArray& contents)
{
    if (readRegularFile(path) == contents)
        return;
    writeFileAtomically(path, contents, 0600);
}

} // namespace

std::optional<QString> desktopExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return std::nullopt;
        if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

LauncherEntry::LauncherEntry(QString executable)
    : m_executable(std::move(executable))
{
    // Linux names the program file " (deleted)" once an update has replaced it: the entry
    // runs the new one.
    const QString deleted = QStringLiteral(" (deleted)");
    if (m_executable.endsWith(deleted) && !QFileInfo::exists(m_executable))
        m_executable.chop(deleted.size());
}

QString LauncherEntry::entryPath() const
{
    return dataHome() + QStringLiteral("/applications/") + QLatin1String(kFileName);
}

QString LauncherEntry::iconPath() const
{
    return dataHome() + QStringLiteral("/icons/hicolor/scalable/apps/com.orvale.tallyvane.svg");
}

std::optional<QByteArray> LauncherEntry::entryText() const
{
    const std::optional<QString> exec = desktopExecArgument(m_executable);
    const QByteArray packaged = resource(QLatin1String(kFileName));
    if (!exec || packaged.isEmpty())
        return std::nullopt;
    // The packaged entry, running this executable, with our mark.
    QByteArray text;
    for (const QByteArray& line : packaged.split('\n')) {
        if (line.isEmpty())
            continue;
        text += line.startsWith("Exec=") ? "Exec=" + exec->toUtf8() : line;
        text += '\n';
    }
    return text + kMark + '\n';
}

bool LauncherEntry::installedByPackage() const
{
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    // Some sessions list the user's own data folder among the system's: the entry found
    // there is the one we write, never a package's.
    const QString own = sameFolderKey(dataHome());
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(dir) || sameFolderKey(dir) == own)
            continue;
        if (QFileInfo(dir + QStringLiteral("/applications/") + QLatin1String(kFileName)).isFile())
            return true;
    }
    return false;
}

std::optional<QString> LauncherEntry::refresh() const
{
    const QString entry = entryPath();
    const std::optional<QByteArray> present = readRegularFile(entry);
    // Someone else's file, or something that is no regular file, stays as it is.
    const bool ours = present && isOurs(*present);
    const bool taken = present ? !ours : QFileInfo(entry).isSymLink() || QFileInfo::exists(entry);
    if (installedByPackage()) {
        // Our entry and our icon go: the icon, in the user's folder, would be shown in place
        // of the package's. An icon is ours when it came with our entry or holds our bytes.
        const std::optional<QByteArray> icon = readRegularFile(iconPath());
        const bool ourIcon = icon && (ours || *icon == resource(QStringLiteral("com.orvale.tallyvane.svg")));
        if ((ours && !QFile::remove(entry)) || (ourIcon && !QFile::remove(iconPath())))
            return QStringLiteral("storage_") + QString::number(int(QFileDevice::RemoveError));
        return std::nullopt;
    }
    if (taken)
        return std::nullopt;
    const std::optional<QByteArray> text = entryText();
    const QByteArray icon = resource(QStringLiteral("com.orvale.tallyvane.svg"));
    if (!text || icon.isEmpty())
        return QStringLiteral("storage_") + QString::number(int(QFileDevice::ReadError));
    if (!QDir().mkpath(QFileInfo(entry).absolutePath()) || !QDir().mkpath(QFileInfo(iconPath()).absolutePath()))
        return QStringLiteral("storage_") + QString::number(int(QFileDevice::OpenError));
    // The icon first, so the entry never names an icon that is not there.
    try {
        writeIfChanged(iconPath(), icon);
        writeIfChanged(entry, *text);
    } catch (const std::system_error&) {
        return writeError();
    }
    return std::nullopt;
}

} // namespace platform
