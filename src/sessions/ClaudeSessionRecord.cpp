#include "sessions/ClaudeSessionRecord.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

std::optional<QString> string(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<double> number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<QDateTime> millisecondsSince1970(const QJsonObject& object, const char* key)
{
    const std::optional<double> ms = number(object, key);
    // Beyond ±10^15 ms (some 30,000 years) a value is garbage, not a date.
    if (!ms || !std::isfinite(*ms) || std::fabs(*ms) > 1e15)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*ms)), Qt::UTC);
}

QString lastComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path.size() == 1)
        return path;
    return path.mid(slash + 1);
}

} // namespace

bool isSafePathComponent(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String(".") && text != QLatin1String("..")
        && !text.contains(QLatin1Char('/')) && !text.contains(QChar(0));
}

std::optional<ClaudeSessionRecord> ClaudeSessionRecord::parse(const QJsonObject& object, const QDateTime& now)
{
    const std::optional<double> pid = number(object, "pid");
    if (!pid || !std::isfinite(*pid) || std::trunc(*pid) != *pid || *pid < std::numeric_limits<qint32>::min()
        || *pid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    const std::optional<QString> cwd = string(object, "cwd");
    if (!cwd)
        return std::nullopt;

    const std::optional<QString> status = string(object, "status");
    const std::optional<QString> tempo = string(object, "tempo");
    AgentSession::State state = AgentSession::State::Idle;
    if (tempo == QLatin1String("blocked") || status == QLatin1String("waiting"))
        state = AgentSession::State::Waiting;
    else if (tempo == QLatin1String("active") || status == QLatin1String("busy"))
        state = AgentSession::State::Busy;

    ClaudeSessionRecord record;
    record.pid = qint32(*pid);
    record.cwd = *cwd;
    record.hasStatus = status.has_value() || tempo.has_value();
    record.sessionID = string(object, "sessionId");
    record.startedAt = millisecondsSince1970(object, "startedAt");
    if (!record.startedAt) {
        if (const std::optional<QString> procStart = string(object, "procStart"))
            record.startedAt = processStartDate(*procStart);
    }

    std::optional<QDateTime> since = millisecondsSince1970(object, "statusUpdatedAt");
    if (!since)
        since = millisecondsSince1970(object, "updatedAt");

    const QString folder = lastComponent(*cwd);
    AgentSession& s = record.session;
    s.id = QStringLiteral("claude.") + QString::number(record.pid);
    s.name = string(object, "name").value_or(folder);
    s.detail = entrypointLabel(string(object, "entrypoint")) + QStringLiteral(" · ") + folder;
    s.state = state;
    s.waitingFor = string(object, "waitingFor");
    if (!s.waitingFor)
        s.waitingFor = string(object, "needs");
    s.since = since.value_or(now);
    s.pid = record.pid;
    s.projectPath = *cwd;
    s.threadID = record.sessionID ? QStringLiteral("claude:") + *record.sessionID : s.id;
    return record;
}

std::optional<QDateTime> ClaudeSessionRecord::processStartDate(const QString& text)
{
    const QString joined = text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    const QDateTime parsed = QLocale::c().toDateTime(joined, QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
    if (!parsed.isValid())
        return std::nullopt;
    return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
}

QString ClaudeSessionRecord::entrypointLabel(const std::optional<QString>& value)
{
    if (value == QLatin1String("claude-desktop") || value == QLatin1String("claude-desktop-3p"))
        return QStringLiteral("Desktop");
    if (value == QLatin1String("claude-vscode"))
        return QStringLiteral("VS Code");
    if (value == QLatin1String("local-agent"))
        return QStringLiteral("Agent");
    return QStringLiteral("Terminal");
}
