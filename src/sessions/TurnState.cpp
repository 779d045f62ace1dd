#include "sessions/TurnState.h"

#include "core/BoundedFile.h"
#include "core/TextFormats.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <exception>

namespace ClaudeTurnState {

namespace {

bool hasMarker(QByteArrayView line, std::initializer_list<QByteArrayView> markers)
{
    for (QByteArrayView marker : markers) {
        if (line.contains(marker))
            return true;
    }
    return false;
}

bool isTurnEnd(const QJsonValue& subtype)
{
    return subtype == QJsonValue(QLatin1String("turn_duration")) || subtype == QJsonValue(QLatin1String("stop_hook_summary"));
}

} // namespace

std::optional<QString> lastLine(const QString& path, std::initializer_list<QByteArrayView> markers)
{
    QByteArray window;
    bool windowAtStart = true;
    try {
        BoundedFile::Handle file = BoundedFile::open(path, BoundedFile::noLimit);
        const qint64 size = file.size();
        const qint64 start = size - qMin(size, tailWindow);
        windowAtStart = start == 0;
        while (window.size() < size - start) {
            const QByteArray chunk = file.readAt(start + window.size(), size - start - window.size());
            if (chunk.isEmpty())
                break;
            window.append(chunk);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (window.isEmpty())
        return std::nullopt;

    qsizetype end = window.size();
    while (end > 0) {
        const qsizetype newline = window.lastIndexOf('\n', end - 1);
        const qsizetype begin = newline + 1;
        const QByteArrayView line(window.constData() + begin, end - begin);
        if (newline < 0 && !windowAtStart)
            return std::nullopt; // the window's first line may be cut
        if (!line.isEmpty() && hasMarker(line, markers))
            return QString::fromUtf8(line);
        if (newline < 0)
            break;
        end = newline;
    }
    return std::nullopt;
}

std::optional<QString> lastClaudeLine(const QString& path)
{
    return lastLine(path, {"\"type\":\"assistant\"", "\"type\":\"user\"", "\"subtype\":\"turn_duration\"",
                           "\"subtype\":\"stop_hook_summary\""});
}

std::optional<QString> lastCodexEvent(const QString& path)
{
    return lastLine(path, {"\"type\":\"task_started\"", "\"type\":\"task_complete\"", "\"type\":\"turn_aborted\""});
}

std::optional<Reading> parseLine(const std::optional<QString>& line, const QDateTime& modified, const QDateTime& now)
{
    if (!line)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(line->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;

    QDateTime at = modified;
    if (const QJsonValue stamp = object.value(QLatin1String("timestamp")); stamp.isString()) {
        if (const std::optional<QDateTime> parsed = parseISO8601Date(stamp.toString()))
            at = *parsed;
    }

    if (type.toString() == QLatin1String("assistant")) {
        const QJsonValue message = object.value(QLatin1String("message"));
        const QJsonValue stop = message.toObject().value(QLatin1String("stop_reason"));
        if (message.isObject() && stop.isString() && stop.toString() != QLatin1String("tool_use"))
            return Reading{AgentSession::State::Idle, at};
    }
    // Claude Code 2.1 leaves every reply's stop reason null and ends a turn with a system
    // line after the last reply. A subagent's own turn end (a side chain) ends nothing here,
    // nor do Stop hooks that kept the turn going.
    if (type.toString() == QLatin1String("system") && isTurnEnd(object.value(QLatin1String("subtype")))
        && object.value(QLatin1String("isSidechain")) != QJsonValue(true)
        && object.value(QLatin1String("preventedContinuation")) != QJsonValue(true))
        return Reading{AgentSession::State::Idle, at};
    if (modified.msecsTo(now) <= runningWindowSeconds * 1000)
        return Reading{AgentSession::State::Busy, at};
    return Reading{AgentSession::State::Idle, modified};
}

std::optional<Reading> reading(const QString& transcript, const QDateTime& now)
{
    const std::optional<FileStamp> stamp = FileStamp::of(transcript);
    if (!stamp)
        return std::nullopt;
    const std::optional<QString> line = lineCache().value(transcript, [&](const QDateTime&) { return lastClaudeLine(transcript); });
    return parseLine(line, stamp->modified(), now);
}

QString projectSlug(const QString& path)
{
    // Character by character as the user sees them: an accented letter written
    // with a combining mark is one letter, kept whole.
    QString slug;
    slug.reserve(path.size());
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, path);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QStringView character = QStringView(path).mid(start, end - start);
        const char32_t first = character.toUcs4().value(0);
        if (QChar::isLetterOrNumber(first))
            slug.append(character);
        else
            slug.append(QLatin1Char('-'));
        start = end;
    }
    return slug;
}

TailCache<QString>& lineCache()
{
    static TailCache<QString> cache;
    return cache;
}

} // namespace ClaudeTurnState
