#include "usage/TerminalLauncher.h"

#include "core/Log.h"
#include "core/StoredFile.h"
#include "platform/Launcher.h"
#include "platform/Paths.h"

#include <exception>

namespace {

// A single-quoted shell word.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

TerminalLauncher::TerminalLauncher(platform::Launcher& launcher, QString directory)
    : m_directory(directory.isEmpty() ? platform::dataFolder() + QStringLiteral("/SignIn") : std::move(directory))
    , m_launcher(launcher)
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
    const auto terminal = m_launcher.terminalProgram();
    if (!terminal)
        return false;

    const QString path = scriptPath(providerID);
    // Our scripts and their folder are private to the user; the script's mode is set before
    // it takes its name, so it is never readable by others, not even for a moment.
    QString failure;
    try {
        StoredFile::ensureFolder(m_directory);
        try {
            StoredFile::write(path, scriptText(command, name).toUtf8(), 0700);
        } catch (const std::exception&) {
            failure = QStringLiteral("write_failed");
        }
    } catch (const std::exception&) {
        failure = QStringLiteral("directory_unavailable");
    }
    if (!failure.isEmpty()) {
        qCCritical(Log::usage(), "could not write sign-in script: %s", qPrintable(failure));
        return false;
    }
    return m_launcher.openInTerminal(path, *terminal);
}
