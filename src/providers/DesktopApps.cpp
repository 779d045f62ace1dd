#include "providers/DesktopApps.h"

#include <QHash>

QString desktopAppID(const QString& bundleIdentifier)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("com.openai.codex"), QStringLiteral("codex")},
        {QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("cursor")},
        {QStringLiteral("com.google.antigravity"), QStringLiteral("antigravity")},
    };
    return table.value(bundleIdentifier, bundleIdentifier);
}
