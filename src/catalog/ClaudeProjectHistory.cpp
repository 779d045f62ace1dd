#include "catalog/ClaudeProjectHistory.h"

#include "core/BoundedFile.h"
#include "catalogreaders/CatalogText.h"
#include "catalog/ClaudeTranscriptIndex.h"
#include "catalog/ProjectCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace ClaudeProjectHistory {

namespace {

// The value of a JSON string: runs of plain characters or a backslash and one character.
const QRegularExpression& cwdPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re("cwd":"((?:[^"\\]++|\\.)+)")re"));
    return pattern;
}
const QRegularExpression& entrypointPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re("entrypoint":"([^"]+)")re"));
    return pattern;
}
const QRegularExpression& timestampPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re("timestamp":"([^"]+)")re"));
    return pattern;
}
const QRegularExpression& customTitlePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re("customTitle":"((?:[^"\\]|\\.)+)")re"));
    return pattern;
}
const QRegularExpression& contentPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re("content":"((?:[^"\\]|\\.){1,200}))re"));
    return pattern;
}

QString unescaped(QString text)
{
    text.replace(QStringLiteral("\\/"), QStringLiteral("/"));
    text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return text;
}

QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::optional<BoundedFile::Handle> openUncapped(const QString& path)
{
    try {
        return BoundedFile::open(path, BoundedFile::noLimit);
    } catch (...) {
        return std::nullopt;
    }
}

// What one user message says, as far as a title goes.
struct Said {
    enum class Kind {
        Prompt,      // the person's own words
        Command,     // a slash command, as typed
        LocalOutput, // what a command Claude Code ran itself printed
        Nothing,     // Claude Code's own text: a caveat, an interrupt, a reminder
    };
    Kind kind = Kind::Nothing;
    QString text;
};

// The inside of the first <tag>…</tag> in text, trimmed; none without the pair.
std::optional<QString> tagged(const QString& text, QLatin1String tag)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype end = text.indexOf(close, start + open.size());
    if (end < 0)
        return std::nullopt;
    return text.mid(start + open.size(), end - start - open.size()).trimmed();
}

// Claude Code's wrappers around text the person did not type, removed whole.
const QRegularExpression& markupPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("<(system-reminder|local-command-caveat|command-message|command-name|command-args|"
                       "command-contents|ide_opened_file|ide_selection|user-prompt-submit-hook)>.*?</\\1>"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

Said said(const QString& content)
{
    const QString trimmed = content.trimmed();
    if (trimmed.isEmpty())
        return {Said::Kind::Prompt, content};
    if (trimmed == QLatin1String("[Request interrupted by user]")
        || trimmed == QLatin1String("[Request interrupted by user for tool use]"))
        return {};
    for (const QLatin1String output : {QLatin1String("<local-command-stdout>"), QLatin1String("<local-command-stderr>"),
                                       QLatin1String("<bash-stdout>"), QLatin1String("<bash-stderr>")}) {
        if (trimmed.startsWith(output))
            return {Said::Kind::LocalOutput, {}};
    }
    // A command run in the shell mode: its output follows, as a local command's does.
    if (trimmed.startsWith(QLatin1String("<bash-input>")))
        return {Said::Kind::Command, {}};
    // A slash command's line is its tags alone ("<command-message>", "<command-name>", "<command-args>").
    const std::optional<QString> name = trimmed.startsWith(QLatin1String("<command-"))
                                          ? tagged(trimmed, QLatin1String("command-name"))
                                          : std::nullopt;
    if (name && !name->isEmpty()) {
        QString typed = name->startsWith(QLatin1Char('/')) ? *name : QLatin1Char('/') + *name;
        const std::optional<QString> args = tagged(trimmed, QLatin1String("command-args"));
        if (args && !args->isEmpty())
            typed += QLatin1Char(' ') + *args;
        return {Said::Kind::Command, typed};
    }
    QString rest = content;
    rest.remove(markupPattern());
    // Older versions wrote the caveat without its tag.
    if (rest.trimmed().isEmpty()
        || rest.trimmed().startsWith(
            QLatin1String("Caveat: The messages below were generated by the user while running local commands")))
        return {};
    return {Said::Kind::Prompt, rest};
}

} // namespace

std::optional<QString> firstCapture(const QRegularExpression& pattern, const QString& text)
{
    if (!pattern.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return unescaped(match.captured(1));
}

std::optional<QString> head(const QString& path)
{
    auto file = openUncapped(path);
    if (!file)
        return std::nullopt;
    const QByteArray bytes = file->readAt(0, headBytes);
    if (bytes.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

std::optional<QString> tail(const QString& path)
{
    auto file = openUncapped(path);
    if (!file)
        return std::nullopt;
    const qint64 start = std::max<qint64>(0, file->size() - tailBytes);
    const QByteArray bytes = file->readAt(start, tailBytes);
    if (bytes.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

std::optional<QString> scanForCwd(const QString& path)
{
    auto file = openUncapped(path);
    if (!file)
        return std::nullopt;
    QString carry;
    qint64 total = 0;
    while (total < scanLimit) {
        const QByteArray chunk = file->readAt(total, scanChunk);
        if (chunk.isEmpty())
            return std::nullopt;
        const QString text = carry + QString::fromUtf8(chunk);
        if (auto cwd = firstCapture(cwdPattern(), text))
            return cwd;
        carry = text.right(64);
        total += chunk.size();
    }
    return std::nullopt;
}

std::optional<QString> customTitle(const QString& text)
{
    std::optional<QString> title;
    for (const QString& line : lines(text)) {
        if (!line.contains(QLatin1String(R"("type":"custom-title")")))
            continue;
        if (auto found = firstCapture(customTitlePattern(), line))
            title = std::move(found);
    }
    return title;
}

std::optional<QString> firstUserMessage(const QString& text)
{
    // A slash command names the thread as typed, unless Claude Code ran it itself (its
    // output follows, as for "/clear"): then the person's first prompt after it does.
    std::optional<QString> command;  // the first command that was not run locally
    std::optional<QString> pending;  // the last command, until its output shows or not
    const auto settle = [&] {
        if (pending && !pending->isEmpty() && !command)
            command = pending;
        pending.reset();
    };
    const auto take = [&](const Said& found) -> std::optional<QString> {
        switch (found.kind) {
        case Said::Kind::Prompt:
            settle();
            return command ? command : std::optional<QString>(found.text);
        case Said::Kind::Command:
            settle();
            pending = found.text;
            return std::nullopt;
        case Said::Kind::LocalOutput:
            pending.reset();
            return std::nullopt;
        case Said::Kind::Nothing:
            return std::nullopt;
        }
        return std::nullopt;
    };
    for (const QString& line : lines(text)) {
        if (!line.contains(QLatin1String(R"("type":"user")")))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        const QJsonObject object = document.object();
        const QJsonValue message = object.value(QLatin1String("message"));
        if (document.isObject() && message.isObject()) {
            // Text Claude Code adds itself: a caveat, a skill's or a command's expanded body.
            if (object.value(QLatin1String("isMeta")) == QJsonValue(true))
                continue;
            const QJsonValue content = message.toObject().value(QLatin1String("content"));
            if (content.isString()) {
                if (std::optional<QString> found = take(said(content.toString())))
                    return found;
                continue;
            }
            const QJsonArray parts = content.toArray();
            const bool allObjects = content.isArray()
                && std::all_of(parts.begin(), parts.end(), [](const QJsonValue& v) { return v.isObject(); });
            if (allObjects) {
                bool tookPart = false;
                for (const QJsonValue& part : parts) {
                    if (part.toObject().value(QLatin1String("type")) != QJsonValue(QStringLiteral("text")))
                        continue;
                    const QJsonValue textValue = part.toObject().value(QLatin1String("text"));
                    if (!textValue.isString())
                        break;
                    const Said found = said(textValue.toString());
                    if (found.kind == Said::Kind::Nothing)
                        continue; // an editor's note on the open file, before the prompt
                    tookPart = true;
                    if (std::optional<QString> result = take(found))
                        return result;
                    break;
                }
                if (tookPart || !parts.isEmpty())
                    continue;
            }
        }
        // A line the head cut short: the start of its content, roughly unescaped.
        const QRegularExpressionMatch match = contentPattern().match(line);
        if (match.hasMatch()) {
            QString found = unescaped(match.captured(1));
            found.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            if (std::optional<QString> result = take(said(found)))
                return result;
        }
    }
    settle();
    return command;
}

std::optional<Transcript> transcript(const QString& path, const QString& stem, const QDateTime& modified)
{
    const auto start = head(path);
    if (!start)
        return std::nullopt;
    auto cwd = firstCapture(cwdPattern(), *start);
    if (!cwd)
        cwd = scanForCwd(path);
    if (!cwd)
        return std::nullopt;

    Transcript result;
    result.cwd = *cwd;
    const auto entrypoint = firstCapture(entrypointPattern(), *start);
    result.fromDesktop = entrypoint && entrypoint->startsWith(QLatin1String("claude-desktop"));
    auto raw = customTitle(tail(path).value_or(QString()));
    if (!raw)
        raw = firstUserMessage(*start);
    result.name = shortTitle(raw.value_or(stem.left(8)));
    if (const auto stamp = firstCapture(timestampPattern(), *start))
        result.startedAt = parseISO8601Date(*stamp);
    result.modified = modified;
    return result;
}

ThreadRecords threads(const QString& projectsFolder, const QString& providerID,
                      const QList<ClaudeDesktopSessions::Record>& desktopRecords)
{
    return threads(ClaudeTranscriptIndex::of(projectsFolder), projectsFolder, providerID, desktopRecords);
}

ThreadRecords threads(ClaudeTranscriptIndex& index, const QString& projectsFolder, const QString& providerID,
                      const QList<ClaudeDesktopSessions::Record>& desktopRecords)
{
    QSet<QString> knownIDs;
    QSet<QString> knownKeys;
    for (const auto& record : desktopRecords) {
        knownIDs.insert(record.cliSessionID);
        for (const QString& prior : record.priorCliSessionIDs)
            knownIDs.insert(prior);
        knownKeys.insert(ProjectCatalog::normalizedPath(record.cwd) + QLatin1Char('|') + shortTitle(record.title));
    }

    // The transcripts' records depend on the listing and on these; while neither changes,
    // a refresh gives the records it gave before.
    QStringList keys(knownKeys.begin(), knownKeys.end());
    keys.sort();
    const QString key = providerID + QLatin1Char('\n') + (desktopRecords.isEmpty() ? QLatin1Char('-') : QLatin1Char('+')) +
                        keys.join(QLatin1Char('\n'));
    ClaudeTranscriptIndex::Skip skip;
    if (!knownIDs.isEmpty())
        skip = [&knownIDs](const QString& stem) { return knownIDs.contains(stem); };
    const auto make = [&](const QList<ClaudeTranscriptIndex::Entry>& entries) {
        ThreadRecords result;
        result.reserve(entries.size());
        for (const ClaudeTranscriptIndex::Entry& entry : entries) {
            const std::optional<Transcript>& parsed = entry.parsed;
            if (!parsed)
                continue;
            if (!desktopRecords.isEmpty() && parsed->fromDesktop)
                continue;
            if (!knownKeys.isEmpty()
                && knownKeys.contains(ProjectCatalog::normalizedPath(parsed->cwd) + QLatin1Char('|') + parsed->name))
                continue;
            ThreadRecord record;
            record.providerID = providerID;
            record.projectPath = parsed->cwd;
            record.threadID = QStringLiteral("claude:") + entry.stem;
            record.name = parsed->name;
            record.startedAt = parsed->startedAt;
            record.lastActive = parsed->modified;
            result.append(std::move(record));
        }
        return result;
    };
    ThreadRecords result = index.records(projectsFolder, skip, key, make);
    if (!desktopRecords.isEmpty())
        result.append(ClaudeDesktopSessions::threadRecords(desktopRecords, providerID));
    return result;
}

} // namespace ClaudeProjectHistory
