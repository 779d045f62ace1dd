#include "sessions/GrokActivityMonitor.h"

#include "core/BoundedFile.h"
#include "core/ProcessCheck.h"
#include "core/TextFormats.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "sessions/TailCache.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <climits>

GrokActivityMonitor::Paths GrokActivityMonitor::Paths::inHome(const QString& home)
{
    return Paths{home + QStringLiteral("/.grok/active_sessions.json"), home + QStringLiteral("/.grok/sessions")};
}

GrokActivityMonitor::GrokActivityMonitor(Paths paths, platform::Clock& clock, platform::TimerSource& timers,
                                         std::chrono::milliseconds interval, QObject* parent)
    : AgentActivityMonitor(clock, timers, interval, parent), m_paths(std::move(paths))
{
}

void GrokActivityMonitor::read()
{
    const Paths paths = m_paths;
    const QDateTime now = clock().now();
    readAndPublish([paths, now] { return scan(paths, now, staleAfter); });
}

QList<AgentSession> GrokActivityMonitor::scan(const Paths& paths, const QDateTime& now, std::chrono::seconds staleAfter)
{
    QList<AgentSession> sessions;
    QByteArray text;
    try {
        text = BoundedFile::read(paths.activeSessions, activeFileLimit);
    } catch (...) {
        return sessions;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray())
        return sessions;
    const QJsonArray entries = document.array();
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject())
            return {};
    }
    for (const QJsonValue& entry : entries) {
        if (std::optional<AgentSession> s = session(entry.toObject(), paths.sessionsRoot, now, staleAfter))
            sessions.append(std::move(*s));
    }
    return sessions;
}

std::optional<AgentSession> GrokActivityMonitor::session(const QJsonObject& entry, const QString& sessionsRoot,
                                                         const QDateTime& now, std::chrono::seconds staleAfter)
{
    const QJsonValue idValue = entry.value(QLatin1String("session_id"));
    if (!idValue.isString() || idValue.toString().isEmpty())
        return std::nullopt;
    const QString id = idValue.toString();

    std::optional<qint32> pid;
    if (const QJsonValue pidValue = entry.value(QLatin1String("pid")); pidValue.isDouble()) {
        const double number = pidValue.toDouble();
        if (!std::isfinite(number) || number < double(INT_MIN) || number > double(INT_MAX))
            return std::nullopt;
        pid = qint32(number);
        std::optional<QDateTime> opened;
        if (const QJsonValue openedAt = entry.value(QLatin1String("opened_at")); openedAt.isString())
            opened = parseISO8601Date(openedAt.toString());
        if (!isProcessAlive(*pid, opened))
            return std::nullopt;
    }

    std::optional<QString> cwd;
    if (const QJsonValue cwdValue = entry.value(QLatin1String("cwd")); cwdValue.isString())
        cwd = cwdValue.toString();
    const std::optional<QString> folder = sessionFolder(id, cwd, sessionsRoot);
    if (!folder)
        return std::nullopt;
    const std::optional<FileStamp> stamp = FileStamp::of(*folder + QStringLiteral("/updates.jsonl"));
    if (!stamp)
        return std::nullopt;
    const QDateTime modified = stamp->modified();
    if (modified.msecsTo(now) > qint64(staleAfter.count()) * 1000)
        return std::nullopt;

    AgentSession s;
    s.id = QStringLiteral("grok.") + id;
    QString name;
    if (cwd) {
        QString trimmed = *cwd;
        while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1);
        name = trimmed == QLatin1String("/") ? trimmed : trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    }
    s.name = name.isEmpty() ? QStringLiteral("Grok") : name;
    s.detail = QStringLiteral("Grok");
    s.state = AgentSession::State::Busy;
    s.since = modified;
    s.pid = pid;
    s.projectPath = cwd;
    s.threadID = QStringLiteral("grok:") + id;
    return s;
}

std::optional<QString> GrokActivityMonitor::sessionFolder(const QString& sessionID, const std::optional<QString>& cwd,
                                                          const QString& sessionsRoot)
{
    // The id names a folder: it must not climb out of the sessions root.
    if (sessionID.contains(QLatin1Char('/')) || sessionID == QLatin1String(".") || sessionID == QLatin1String(".."))
        return std::nullopt;
    if (cwd) {
        const QString candidate = sessionsRoot + QLatin1Char('/') + encodeFolderName(*cwd) + QLatin1Char('/') + sessionID;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    const QStringList entries = QDir(sessionsRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QString candidate = sessionsRoot + QLatin1Char('/') + entry + QLatin1Char('/') + sessionID;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString GrokActivityMonitor::encodeFolderName(const QString& path)
{
    QString encoded;
    const QList<uint> codePoints = path.toUcs4();
    for (const uint c : codePoints) {
        const QChar::Category category = QChar::category(char32_t(c));
        const bool kept = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
                       || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other)
                       || c == '-' || c == '.' || c == '_' || c == '~';
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        if (kept) {
            encoded += character;
            continue;
        }
        for (const char byte : character.toUtf8())
            encoded += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

#include "moc_GrokActivityMonitor.cpp"
