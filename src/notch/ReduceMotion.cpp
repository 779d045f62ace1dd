#include "notch/ReduceMotion.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace ReduceMotion {
namespace {

std::optional<bool>& overrideValue()
{
    static std::optional<bool> value;
    return value;
}

std::optional<bool>& cachedValue()
{
    static std::optional<bool> value;
    return value;
}

bool isFalse(const QString& value)
{
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("false") || v == QLatin1String("0");
}

// GTK 3 and 4 settings files, then KDE's animation speed (0 turns animations off).
bool readDesktopSetting()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const char* file : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
        const QString path = config + QLatin1String(file);
        if (!QFile::exists(path))
            continue;
        QSettings settings(path, QSettings::IniFormat);
        const QVariant value = settings.value(QStringLiteral("Settings/gtk-enable-animations"));
        if (value.isValid())
            return isFalse(value.toString());
    }
    const QString kde = config + QStringLiteral("/kdeglobals");
    if (QFile::exists(kde)) {
        QSettings settings(kde, QSettings::IniFormat);
        const QVariant factor = settings.value(QStringLiteral("KDE/AnimationDurationFactor"));
        if (factor.isValid())
            return factor.toDouble() <= 0;
    }
    return false;
}

} // namespace

bool isOn()
{
    if (overrideValue())
        return *overrideValue();
    if (!cachedValue())
        cachedValue() = readDesktopSetting();
    return *cachedValue();
}

void setOverride(std::optional<bool> on)
{
    overrideValue() = on;
}

void reload()
{
    cachedValue().reset();
}

} // namespace ReduceMotion
