#include "usage/TerminalLauncher.h"

#include "app/core/Log.h"
#include "platform/Paths.h"
#include "usage/SignInDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// A single-quoted shell word.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

TerminalLauncher::TerminalLauncher(QString directory, SignInDesktop* desktop)
    : m_directory(directory.isEmpty() ? platform::dataFolder() + QStringLiteral("/SignIn") : std::move(directory))
    , m_desktop(desktop ? desktop : &SignInDesktop::system())
{
}

QString TerminalLauncher::scriptText(const QString& command, const QString& name)
{
    // The name goes in as a printf argument, never as part of the format, so
    // a quote or a percent sign in it cannot break the script.
    const QStringList lines{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("clear"),
        QStringLiteral("printf 'Tallyvane — signing in to %s\\n\\n' ") + shellQuoted(name),
        command,
        QStringLiteral("status=$?"),
        QStringLiteral("printf '\\n'"),
        QStringLiteral("if [ $status -eq 0 ]; then"),
        QStringLiteral("  printf 'Done. Tallyvane picks the sign-in up on its own; this window can be closed.\\n'"),
        QStringLiteral("else"),
        QStringLiteral("  printf 'That did not finish (exit %s). Tallyvane will keep reading the old state.\\n' \"$status\""),
        QStringLiteral("fi"),
    };
    return lines.join(QLatin1Char('\n'));
}

QString TerminalLauncher::scriptPath(const QString& providerID) const
{
    QString safe = providerID;
    for (QChar& c : safe)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_')
            && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    return m_directory + QStringLiteral("/sign-in-") + safe + QStringLiteral(".command");
}

bool TerminalLauncher::run(const QString& command, const QString& name, const QString& providerID)
{
    const auto terminal = m_desktop->terminalProgram();
    if (!terminal)
        return false;

    const QString path = scriptPath(providerID);
    QString failure;
    // Folders we create are private to the user.
    QStringList created;
    for (QString folder = m_directory; !folder.isEmpty() && !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath()) {
        created.prepend(folder);
        if (folder == QFileInfo(folder).absolutePath())
            break;
    }
    if (!QDir().mkpath(m_directory)) {
        failure = QStringLiteral("directory_unavailable");
    } else {
        for (const QString& folder : std::as_const(created))
            ::chmod(QFile::encodeName(folder).constData(), 0700);
        QSaveFile file(path);
        // Our scripts are private to the user: 0700 on the temporary file before the rename.
        if (!file.open(QIODevice::WriteOnly)) {
            failure = QStringLiteral("write_failed");
        } else {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            file.write(scriptText(command, name).toUtf8());
            if (!file.commit())
                failure = QStringLiteral("write_failed");
        }
    }
    if (failure.isEmpty() && !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        failure = QStringLiteral("permission_failed");
    if (!failure.isEmpty()) {
        qCCritical(Log::usage(), "could not write sign-in script: %s", qPrintable(failure));
        return false;
    }
    return m_desktop->openInTerminal(path, *terminal);
}
