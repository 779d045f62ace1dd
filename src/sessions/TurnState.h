#pragma once

// Whether an agent's turn is still running, read from the end of its transcript:
// the last line of a known kind, its time stamp and how long ago the file last
// changed. Claude Code transcripts and Codex rollouts are both one JSON object
// per line. Everything here is safe to call from any thread.

#include "usage/AgentSession.h"
#include "sessions/TailCache.h"

#include <QByteArrayView>
#include <QJsonValue>
#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <optional>

namespace ClaudeTurnState {

// Only the last 1 MiB of a transcript is ever read.
constexpr qint64 tailWindow = 1'048'576;
// A turn counts as running while its file changed at most this long ago.
constexpr qint64 runningWindowSeconds = 600;

struct Reading {
    AgentSession::State state = AgentSession::State::Idle;
    QDateTime since;
    // Idle only: the person stopped the turn, which therefore did not finish.
    bool interrupted = false;

    bool operator==(const Reading&) const = default;
};

// The reading of a Claude Code transcript; none for a missing file or no usable line.
std::optional<Reading> reading(const QString& transcript, const QDateTime& now);

// One transcript line: an assistant reply with a stop reason other than
// "tool_use", or a system line of the subtype "turn_duration" or "stop_hook_summary"
// (how Claude Code 2.1 ends a turn; not when a Stop hook prevented the end, nor in a
// subagent's side chain), ends the turn (idle since its time stamp);
// a user line that is only Claude Code's interrupt text ends it too, interrupted;
// an assistant line calling a tool that asks the person (a question, a plan to
// approve) waits since its time stamp, however long the answer takes;
// anything else is busy since its time stamp while the file changed within the
// running window, and idle since the file's change otherwise.
std::optional<Reading> parseLine(const std::optional<QString>& line, const QDateTime& modified, const QDateTime& now);

// The last line of the file's final 1 MiB holding any of the markers; a line cut
// by the window's start is never taken.
std::optional<QString> lastLine(const QString& path, std::initializer_list<QByteArrayView> markers);
// The last "assistant", "user" or turn-ending "system" line of a Claude Code transcript.
std::optional<QString> lastClaudeLine(const QString& path);
// The last task event (started, complete, aborted) of a Codex rollout, or a later
// call of its tool that asks the person; once such a call has its output, the
// output's line instead.
std::optional<QString> lastCodexEvent(const QString& path);

// Whether a user message's content (a string or a list of blocks) is nothing but
// Claude Code's note that the person interrupted the turn.
bool isInterruptContent(const QJsonValue& content);

// The folder Claude Code keeps a working directory's transcripts in: every
// character that is not a letter or a digit becomes "-".
QString projectSlug(const QString& path);

// The process-wide cache of last transcript lines, shared by every Claude Code monitor.
TailCache<QString>& lineCache();

} // namespace ClaudeTurnState
