#include "platform/Autostart.h"

#include "platform/Files.h"
#include "platform/LauncherEntry.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

XdgAutostart::XdgAutostart(QString executable, QString entryPath)
    : m_executable(std::move(executable)),
      m_entryPath(entryPath.isEmpty() ? autostartFolder() + QStringLiteral("/com.orvale.tallyvane.desktop")
                                      : std::move(entryPath))
{
}

bool XdgAutostart::isEnabled() const
{
    // Our own entry, so only a regular file counts: opened without following a link and
    // without waiting (a FIFO there would otherwise hold the launch), at most 64 KiB read.
    const int fd = ::open(QFile::encodeName(m_entryPath).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    QByteArray contents;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        contents.resize(64 * 1024);
        const ssize_t n = ::read(fd, contents.data(), size_t(contents.size()));
        contents.resize(n > 0 ? qsizetype(n) : 0);
    }
    ::close(fd);
    if (contents.isEmpty())
        return false;
    for (const QByteArray& line : contents.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Hidden=") && trimmed.mid(7).trimmed() == "true")
            return false;
        if (trimmed.startsWith("X-GNOME-Autostart-enabled=") && trimmed.mid(26).trimmed() == "false")
            return false;
    }
    return true;
}

std::optional<QString> XdgAutostart::setEnabled(bool enabled)
{
    if (!enabled) {
        if (!QFileInfo::exists(m_entryPath) && !QFileInfo(m_entryPath).isSymLink())
            return std::nullopt;
        if (QFile::remove(m_entryPath))
            return std::nullopt;
        return QStringLiteral("storage_") + QString::number(int(QFileDevice::RemoveError));
    }
    if (!QDir().mkpath(QFileInfo(m_entryPath).absolutePath()))
        return QStringLiteral("storage_") + QString::number(int(QFileDevice::OpenError));
    const std::optional<QString> exec = desktopExecArgument(m_executable);
    if (!exec)
        return QStringLiteral("storage_") + QString::number(int(QFileDevice::WriteError));
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Tallyvane\n"
                              "Comment=Usage, sessions and notes for AI coding agents\n"
                              "Exec=%1\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(*exec);
    // Written atomically, 0600, replacing a link at the entry's path rather than following it.
    try {
        writeFileAtomically(m_entryPath, entry.toUtf8(), 0600);
    } catch (const std::system_error&) {
        return QStringLiteral("storage_") + QString::number(int(QFileDevice::WriteError));
    }
    return std::nullopt;
}

} // namespace platform
