#include "platform/Autostart.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {
namespace {

// Desktop-entry Exec quoting: every argument in double quotes, with ", `, $ and \ escaped.
QString quoted(const QString& argument)
{
    QString escaped;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

XdgAutostart::XdgAutostart(QString executable, QString entryPath)
    : m_executable(std::move(executable)),
      m_entryPath(entryPath.isEmpty() ? autostartFolder() + QStringLiteral("/com.orvale.tallyvane.desktop")
                                      : std::move(entryPath))
{
}

bool XdgAutostart::isEnabled() const
{
    QFile file(m_entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = file.read(64 * 1024);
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
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Tallyvane\n"
                              "Comment=Usage, sessions and notes for AI coding agents\n"
                              "Exec=%1\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(quoted(m_executable));
    QSaveFile file(m_entryPath);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("storage_") + QString::number(int(file.error()));
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(entry.toUtf8());
    if (!file.commit())
        return QStringLiteral("storage_") + QString::number(int(file.error()));
    return std::nullopt;
}

} // namespace platform
