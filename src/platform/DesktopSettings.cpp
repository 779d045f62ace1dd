#include "platform/DesktopSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <optional>

namespace platform {
namespace {

const char* const gtkFiles[] = {"gtk-4.0/settings.ini", "gtk-3.0/settings.ini"};
const char* const kdeFile = "kdeglobals";
// Settings files are small; a larger one is not read at all.
constexpr qint64 maxFileSize = 1024 * 1024;

// The value of key in [group] of an ini-style file (the last one written wins, as
// in GTK's and KDE's readers); none when the file or the key is absent. Read
// directly rather than through a cached settings object: the file changes under us.
std::optional<QString> iniValue(const QString& path, QLatin1String group, QLatin1String key)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > maxFileSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QString> found;
    bool inGroup = false;
    const QStringList lines = QString::fromUtf8(file.read(maxFileSize)).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && QStringView(line).left(equals).trimmed() == key)
            found = line.mid(equals + 1).trimmed();
    }
    return found;
}

// GTK's key-file booleans; none for anything else, so the next file is asked.
std::optional<bool> gtkBoolean(const QString& text)
{
    const QString v = text.toLower();
    if (v == QLatin1String("true") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("0"))
        return false;
    return std::nullopt;
}

} // namespace

QStringList desktopSettingsFiles(const QString& configHome)
{
    QStringList files;
    for (const char* file : gtkFiles)
        files.append(configHome + QLatin1Char('/') + QLatin1String(file));
    files.append(configHome + QLatin1Char('/') + QLatin1String(kdeFile));
    return files;
}

bool readReduceMotion(const QString& configHome)
{
    const QStringList files = desktopSettingsFiles(configHome);
    for (qsizetype i = 0; i + 1 < files.size(); ++i) {
        const std::optional<QString> value = iniValue(files[i], QLatin1String("Settings"), QLatin1String("gtk-enable-animations"));
        if (const std::optional<bool> animations = value ? gtkBoolean(*value) : std::nullopt)
            return !*animations;
    }
    if (const std::optional<QString> factor = iniValue(files.last(), QLatin1String("KDE"), QLatin1String("AnimationDurationFactor"))) {
        bool ok = false;
        const double value = factor->toDouble(&ok);
        if (ok)
            return value <= 0;
    }
    return false;
}

XdgDesktopSettings::XdgDesktopSettings(QString configHome, QObject* parent)
    : DesktopSettings(parent), m_configHome(std::move(configHome))
{
    m_reduceMotion = readReduceMotion(m_configHome);
    watch();
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &XdgDesktopSettings::reread);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &XdgDesktopSettings::reread);
}

void XdgDesktopSettings::watch()
{
    // A replaced file drops out of the watch, and a folder made later must join it:
    // every change watches again whatever exists now.
    QStringList paths{m_configHome};
    for (const QString& file : desktopSettingsFiles(m_configHome)) {
        paths.append(file);
        paths.append(QFileInfo(file).path());
    }
    paths.removeDuplicates();
    QStringList existing;
    for (const QString& path : paths) {
        if (QFileInfo::exists(path) && !m_watcher.files().contains(path) && !m_watcher.directories().contains(path))
            existing.append(path);
    }
    if (!existing.isEmpty())
        m_watcher.addPaths(existing);
}

void XdgDesktopSettings::reread()
{
    watch();
    const bool on = readReduceMotion(m_configHome);
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    Q_EMIT reduceMotionChanged(on);
}

} // namespace platform

#include "moc_DesktopSettings.cpp"
