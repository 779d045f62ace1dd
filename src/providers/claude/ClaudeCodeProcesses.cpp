#include "providers/claude/ClaudeCodeProcesses.h"

#include "platform/ProcessInfo.h"

#include <QRegularExpression>

namespace ClaudeCodeProcesses {

namespace {

QString lastComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString parentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

bool isScriptRuntime(const QString& path)
{
    const QString name = lastComponent(path);
    return name == QLatin1String("node") || name == QLatin1String("bun");
}

} // namespace

const QStringList& tokenVariables()
{
    static const QStringList names{QStringLiteral("CLAUDE_CODE_OAUTH_TOKEN"), QStringLiteral("ANTHROPIC_API_KEY"),
                                   QStringLiteral("ANTHROPIC_AUTH_TOKEN")};
    return names;
}

bool isClaudeCodeExecutable(const QString& path)
{
    const QString name = lastComponent(path);
    if (name == QLatin1String("claude"))
        return true;
    static const QRegularExpression version(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+(?:[-+][A-Za-z0-9.-]+)?$"));
    return parentFolder(path).endsWith(QLatin1String("/claude/versions")) && version.match(name).hasMatch();
}

QList<Process> candidates(const std::vector<pid_t>& pids)
{
    QList<Process> out;
    for (const pid_t pid : pids) {
        if (pid <= 0)
            continue;
        const std::optional<QString> path = platform::proc::executablePath(pid);
        if (!path)
            continue;
        if (!isClaudeCodeExecutable(*path) && !isScriptRuntime(*path))
            continue;
        Process process;
        process.pid = pid;
        process.parent = platform::proc::parentPid(pid).value_or(0);
        process.path = *path;
        // Arguments and environment go together: when either cannot be read, neither is kept.
        const std::optional<QStringList> arguments = platform::proc::arguments(pid);
        const std::optional<QStringList> names = platform::proc::environmentNames(pid);
        if (arguments && names) {
            process.arguments = *arguments;
            process.environment = QSet<QString>(names->begin(), names->end());
        }
        out.append(process);
    }
    return out;
}

std::optional<QList<Process>> all()
{
    const std::vector<pid_t> pids = platform::proc::processesOfCurrentUser();
    // Our own process is always listed: an empty list means /proc could not be read.
    if (pids.empty())
        return std::nullopt;
    return candidates(pids);
}

bool isClaudeCode(const Process& process)
{
    if (isClaudeCodeExecutable(process.path))
        return true;
    if (!isScriptRuntime(process.path))
        return false;
    for (const QString& argument : process.arguments) {
        if (argument.contains(QLatin1String("@anthropic-ai/claude-code")) || argument.endsWith(QLatin1String("claude-code/cli.js")))
            return true;
    }
    return false;
}

bool isClaudeCodeRunning(const std::optional<QList<Process>>& processes)
{
    if (!processes)
        return true;
    for (const Process& process : *processes) {
        if (!isClaudeCode(process))
            continue;
        const bool usesToken = std::any_of(tokenVariables().begin(), tokenVariables().end(),
                                           [&](const QString& name) { return process.environment.contains(name); });
        if (!usesToken)
            return true;
    }
    return false;
}

bool isClaudeCodeRunning()
{
    return isClaudeCodeRunning(all());
}

} // namespace ClaudeCodeProcesses
