#include "workspace/BrowseCaptions.h"

#include "notes/NoteLinks.h"

#include "usage/UsageTexts.h"

#include <QStringList>

QString pluralCount(qsizetype count, const QString& noun)
{
    if (count == 1)
        return QStringLiteral("1 ") + noun;
    return QString::number(count) + u' ' + noun + u's';
}

QString agoText(const QDateTime& date, const QDateTime& now)
{
    const QString age = relativeAgeText(date, now);
    return age == QLatin1String("just now") ? age : age + QStringLiteral(" ago");
}

QString threadCaption(const ThreadEntry& thread, const QDateTime& now)
{
    if (!thread.session)
        return agoText(thread.lastActive, now);
    const AgentSession& session = *thread.session;
    QStringList parts;
    switch (session.state) {
    case AgentSession::State::Busy:
        parts.append(QStringLiteral("working"));
        break;
    case AgentSession::State::Waiting:
        if (session.waitingFor && !session.waitingFor->isEmpty())
            parts.append(QStringLiteral("waiting · ") + *session.waitingFor);
        else
            parts.append(QStringLiteral("waiting"));
        break;
    case AgentSession::State::Idle:
        parts.append(QStringLiteral("idle"));
        break;
    }
    parts.append(session.detail);
    if (session.place && session.place->spaceCount >= 2)
        parts.append(QStringLiteral("Space ") + QString::number(session.place->spaceIndex + 1));
    parts.append(relativeAgeText(session.since, now));
    return parts.join(QStringLiteral(" · "));
}

std::optional<ProviderGlyph> glyphForBundleIdentifier(const QString& bundleIdentifier)
{
    if (AgentApps::isCursor(bundleIdentifier))
        return ProviderGlyph::Cursor;
    if (AgentApps::isClaudeDesktop(bundleIdentifier))
        return ProviderGlyph::Claude;
    if (AgentApps::isCodexDesktop(bundleIdentifier))
        return ProviderGlyph::OpenAI;
    return std::nullopt;
}
