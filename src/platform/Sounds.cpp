#include "platform/Sounds.h"

#include <QProcess>
#include <QStandardPaths>

namespace platform {

void CanberraSounds::play(const QString& themeName)
{
    static const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    if (player.isEmpty() || themeName.isEmpty())
        return;
    QProcess::startDetached(player, {QStringLiteral("--id"), themeName});
}

} // namespace platform
