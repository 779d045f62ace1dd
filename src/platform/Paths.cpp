#include "platform/Paths.h"

#include <QDir>

namespace platform {

QString dataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/com.orvale.tallyvane");
}

} // namespace platform
