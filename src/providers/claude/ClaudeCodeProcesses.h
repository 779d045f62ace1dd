#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <sys/types.h>

// Whether Claude Code runs with its own login (and so renews it itself): the login renewal
// is skipped while it does. Read from /proc, for the processes of our own user.
namespace ClaudeCodeProcesses {

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;             // 0 when unknown
    QString path;                 // the executable, " (deleted)" already stripped
    QStringList arguments;        // argv, the first included
    QSet<QString> environment;    // variable NAMES only

    bool operator==(const Process& other) const = default;
};

// The variables with which Claude Code signs in without its stored login.
const QStringList& tokenVariables();

// ".../claude", or a version-numbered file in a ".../claude/versions" folder.
bool isClaudeCodeExecutable(const QString& path);

// The candidates ("claude", versioned Claude Code, "node", "bun") among pids, in order;
// a process whose executable cannot be read is passed over.
QList<Process> candidates(const std::vector<pid_t>& pids);
// The candidates among every process of our user; none when the process table is unreadable.
std::optional<QList<Process>> all();

// Whether a record is Claude Code: its executable, or "node"/"bun" running its cli.
bool isClaudeCode(const Process& process);
// True when some Claude Code process sets none of the token variables, or when processes
// is none (an unreadable table counts as running, so no renewal is attempted).
bool isClaudeCodeRunning(const std::optional<QList<Process>>& processes);
// The same over every process of our user.
bool isClaudeCodeRunning();

} // namespace ClaudeCodeProcesses
