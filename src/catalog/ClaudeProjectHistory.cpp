#include "catalog/ClaudeProjectHistory.h"

#include "core/BoundedFile.h"
#include "catalog/readers/CatalogText.h"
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
    for (const QString& line : lines(text)) {
        if (!line.contains(QLatin1String(R"("type":"user")")))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        const QJsonValue message = document.object().value(QLatin1String("message"));
        if (document.isObject() && message.isObject()) {
            const QJsonValue content = message.toObject().value(QLatin1String("content"));
            if (content.isString())
                return content.toString();
            const QJsonArray parts = content.toArray();
            const bool allObjects = content.isArray()
                && std::all_of(parts.begin(), parts.end(), [](const QJsonValue& v) { return v.isObject(); });
            if (allObjects) {
                for (const QJsonValue& part : parts) {
                    if (part.toObject().value(QLatin1String("type")) != QJsonValue(QStringLiteral("text")))
                        continue;
                    const QJsonValue textValue = part.toObject().value(QLatin1String("text"));
                    if (textValue.isString())
                        return textValue.toString();
                    break;
                }
            }
        }
        // A line the head cut short: the start of its content, roughly unescaped.
        const QRegularExpressionMatch match = contentPattern().match(line);
        if (match.hasMatch()) {
            QString found = unescaped(match.captured(1));
            found.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            return found;
        }
    }
    return std::nullopt;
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
