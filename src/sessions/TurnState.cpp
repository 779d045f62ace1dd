#include "sessions/TurnState.h"

#include "core/BoundedFile.h"
#include "core/TextFormats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>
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


// The last min(size, tailWindow) bytes of a file, and whether they start at its beginning.
struct Window {
    QByteArray bytes;
    bool atStart = true;
};

std::optional<Window> tailOf(const QString& path)
{
    Window window;
    try {
        BoundedFile::Handle file = BoundedFile::open(path, BoundedFile::noLimit);
        const qint64 size = file.size();
        const qint64 start = size - qMin(size, tailWindow);
        window.atStart = start == 0;
        while (window.bytes.size() < size - start) {
            const QByteArray chunk = file.readAt(start + window.bytes.size(), size - start - window.bytes.size());
            if (chunk.isEmpty())
                break;
            window.bytes.append(chunk);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (window.bytes.isEmpty())
        return std::nullopt;
    return window;
}

// Where the last line holding any of the markers lies in the window: [begin, end).
std::optional<std::pair<qsizetype, qsizetype>> lastLineIn(const Window& window,
                                                          std::initializer_list<QByteArrayView> markers)
{
    qsizetype end = window.bytes.size();
    while (end > 0) {
        const qsizetype newline = window.bytes.lastIndexOf('\n', end - 1);
        const qsizetype begin = newline + 1;
        const QByteArrayView line(window.bytes.constData() + begin, end - begin);
        if (newline < 0 && !window.atStart)
            return std::nullopt; // the window's first line may be cut
        if (!line.isEmpty() && hasMarker(line, markers))
            return std::pair{begin, end};
        if (newline < 0)
            break;
        end = newline;
    }
    return std::nullopt;
}

QString lineAt(const Window& window, std::pair<qsizetype, qsizetype> span)
{
    return QString::fromUtf8(window.bytes.constData() + span.first, span.second - span.first);
}

const QLatin1String interruptTexts[] = {QLatin1String("[Request interrupted by user]"),
                                        QLatin1String("[Request interrupted by user for tool use]")};

bool isInterruptText(const QJsonValue& text)
{
    if (!text.isString())
        return false;
    const QString trimmed = text.toString().trimmed();
    return std::any_of(std::begin(interruptTexts), std::end(interruptTexts),
                       [&](QLatin1String known) { return trimmed == known; });
}

// The tools through which Claude Code asks the person and waits for the answer.
bool asksThePerson(const QJsonValue& name)
{
    return name == QJsonValue(QLatin1String("AskUserQuestion")) || name == QJsonValue(QLatin1String("ExitPlanMode"));
}

bool callsAskingTool(const QJsonValue& message)
{
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    if (!content.isArray())
        return false;
    const QJsonArray blocks = content.toArray();
    return std::any_of(blocks.begin(), blocks.end(), [](const QJsonValue& block) {
        const QJsonObject object = block.toObject();
        return object.value(QLatin1String("type")) == QJsonValue(QLatin1String("tool_use"))
            && asksThePerson(object.value(QLatin1String("name")));
    });
}

} // namespace

bool isInterruptContent(const QJsonValue& content)
{
    if (content.isString())
        return isInterruptText(content);
    if (!content.isArray() || content.toArray().isEmpty())
        return false;
    // Only text blocks, each of them the note.
    const QJsonArray blocks = content.toArray();
    return std::all_of(blocks.begin(), blocks.end(), [](const QJsonValue& block) {
        const QJsonObject object = block.toObject();
        return object.value(QLatin1String("type")) == QJsonValue(QLatin1String("text"))
            && isInterruptText(object.value(QLatin1String("text")));
    });
}

std::optional<QString> lastLine(const QString& path, std::initializer_list<QByteArrayView> markers)
{
    const std::optional<Window> window = tailOf(path);
    if (!window)
        return std::nullopt;
    if (const auto span = lastLineIn(*window, markers))
        return lineAt(*window, *span);
    return std::nullopt;
}

std::optional<QString> lastClaudeLine(const QString& path)
{
    return lastLine(path, {"\"type\":\"assistant\"", "\"type\":\"user\"", "\"subtype\":\"turn_duration\"",
                           "\"subtype\":\"stop_hook_summary\""});
}

std::optional<QString> lastCodexEvent(const QString& path)
{
    const std::optional<Window> window = tailOf(path);
    if (!window)
        return std::nullopt;
    const auto span = lastLineIn(*window, {"\"type\":\"task_started\"", "\"type\":\"task_complete\"",
                                           "\"type\":\"turn_aborted\"", "\"name\":\"request_user_input\""});
    if (!span)
        return std::nullopt;
    const QString line = lineAt(*window, *span);
    // A question's answer is the output of the same call, on a later line.
    const QJsonObject payload =
        QJsonDocument::fromJson(line.toUtf8()).object().value(QLatin1String("payload")).toObject();
    const QJsonValue callID = payload.value(QLatin1String("call_id"));
    if (payload.value(QLatin1String("type")) != QJsonValue(QLatin1String("function_call")) || !callID.isString()
        || callID.toString().isEmpty())
        return line;
    // The id as JSON writes it, quotes and escapes included.
    const QByteArray quoted = QJsonDocument(QJsonArray{callID}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    const QByteArray key = "\"call_id\":" + quoted;
    const qsizetype found = window->bytes.indexOf(key, span->second);
    if (found < 0)
        return line;
    const qsizetype begin = window->bytes.lastIndexOf('\n', found) + 1;
    qsizetype end = window->bytes.indexOf('\n', found);
    if (end < 0)
        end = window->bytes.size();
    return lineAt(*window, {begin, end});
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

    const bool sideChain = object.value(QLatin1String("isSidechain")) == QJsonValue(true);
    const QJsonValue message = object.value(QLatin1String("message"));
    // The person stopped the turn: Claude Code notes it as a user line and is back at its
    // prompt, with no turn end after it.
    if (type.toString() == QLatin1String("user") && !sideChain
        && isInterruptContent(message.toObject().value(QLatin1String("content"))))
        return Reading{AgentSession::State::Idle, at, true};
    if (type.toString() == QLatin1String("assistant")) {
        // A question or a plan waits for the person until the call's result, a user line, comes.
        if (!sideChain && callsAskingTool(message))
            return Reading{AgentSession::State::Waiting, at};
        const QJsonValue stop = message.toObject().value(QLatin1String("stop_reason"));
        if (message.isObject() && stop.isString() && stop.toString() != QLatin1String("tool_use"))
            return Reading{AgentSession::State::Idle, at};
    }
    // Claude Code 2.1 leaves every reply's stop reason null and ends a turn with a system
    // line after the last reply. A subagent's own turn end (a side chain) ends nothing here,
    // nor do Stop hooks that kept the turn going.
    if (type.toString() == QLatin1String("system") && isTurnEnd(object.value(QLatin1String("subtype")))
        && !sideChain && object.value(QLatin1String("preventedContinuation")) != QJsonValue(true))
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
