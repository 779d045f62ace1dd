#include "app/TurnEvents.h"

#include "notch/TurnNoticeController.h"

#include <QDir>

namespace {

const QString middleDot = QString::fromUtf8(" \xC2\xB7 ");

// The last component of a path, or the whole path when that is empty ("/", "dir/").
QString lastComponent(const QString& path)
{
    const QString last = path.section(QLatin1Char('/'), -1);
    return last.isEmpty() ? path : last;
}

} // namespace

TurnEvents::TurnEvents(Hooks hooks, TurnNoticeController* notices) : m_hooks(std::move(hooks)), m_notices(notices) {}

std::optional<ProviderSummary> TurnEvents::summaryFor(const QString& providerID) const
{
    if (!m_hooks.summaries)
        return std::nullopt;
    for (const ProviderSummary& summary : m_hooks.summaries()) {
        if (summary.id == providerID)
            return summary;
    }
    return std::nullopt;
}

TurnEvents::Conversation TurnEvents::conversation(const SessionTransitions::Event& event) const
{
    const AgentSession& session = event.session;
    const std::optional<ProjectCatalog::Match> match =
        m_hooks.lookup ? m_hooks.lookup(event.providerID, session.threadID) : std::nullopt;
    Conversation result;
    result.thread = match ? match->thread.name : session.name;
    if (match)
        result.project = match->project.title ? *match->project.title : lastComponent(match->project.path);
    else if (session.projectPath)
        result.project = lastComponent(*session.projectPath);
    return result;
}

NotchMoment TurnEvents::moment(const SessionTransitions::Event& event, const std::optional<ProviderSummary>& summary,
                               const Conversation& conversation)
{
    using Kind = SessionTransitions::Event::Kind;
    const bool finished = event.kind == Kind::Finished;
    const NotchMoment::Mark mark =
        summary ? NotchMoment::Mark::provider(summary->glyph)
                : NotchMoment::Mark::symbol(finished ? QStringLiteral("checkmark.circle") : QStringLiteral("hand.raised"));
    const QString name = summary ? summary->name : event.providerID;
    const QString title = name + (finished ? QStringLiteral(" finished") : QStringLiteral(" needs you"));
    QStringList parts;
    if (finished) {
        parts << conversation.thread;
        if (conversation.project)
            parts << *conversation.project;
    } else {
        if (event.session.waitingFor)
            parts << *event.session.waitingFor;
        parts << conversation.thread;
    }
    parts.removeAll(QString());
    return NotchMoment::make(mark, title, parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.join(middleDot)));
}

void TurnEvents::present(const SessionTransitions::Event& event)
{
    if (!m_hooks.announces || !m_hooks.announces())
        return;
    const std::optional<ProviderSummary> summary = summaryFor(event.providerID);
    const Conversation texts = conversation(event);
    if (m_hooks.playSound)
        m_hooks.playSound();

    if (event.kind == SessionTransitions::Event::Kind::Finished) {
        const bool sameProviderShown =
            m_hooks.workspaceShowsProvider && m_hooks.workspaceShowsProvider(event.providerID);
        if (!sameProviderShown && m_notices && m_notices->anchorFor && m_notices->anchorFor(event.providerID)) {
            m_notices->show(TurnNotice{event.providerID, summary ? summary->name : event.providerID,
                                       summary ? summary->glyph : ProviderGlyph::Claude, texts.thread, texts.project},
                            noticeDuration);
            return;
        }
    }
    if (m_hooks.flash)
        m_hooks.flash(moment(event, summary, texts), momentDwell);
}

void TurnEvents::openThread(const TurnNotice& notice)
{
    if (!m_hooks.sessions)
        return;
    const std::optional<QHash<QString, QList<AgentSession>>> live = m_hooks.sessions();
    if (!live || !live->contains(notice.providerID))
        return;

    std::optional<ThreadEntry> catalogThread;
    if (m_hooks.catalogTree) {
        if (const std::optional<CatalogTree> tree = m_hooks.catalogTree()) {
            for (const ProjectEntry& project : tree->value(notice.providerID)) {
                for (const ThreadEntry& thread : project.threads) {
                    if (thread.name == notice.thread) {
                        catalogThread = thread;
                        break;
                    }
                }
                if (catalogThread)
                    break;
            }
        }
    }

    std::optional<AgentSession> session = catalogThread ? catalogThread->session : std::nullopt;
    if (!session) {
        for (const AgentSession& candidate : live->value(notice.providerID)) {
            if (candidate.name == notice.thread) {
                session = candidate;
                break;
            }
        }
    }
    const bool hasLink = catalogThread && catalogThread->link;
    if (!session) {
        if (hasLink && m_hooks.openUrl)
            m_hooks.openUrl(*catalogThread->link);
        return;
    }

    NoteScope scope;
    scope.providerID = notice.providerID;
    scope.providerName = notice.providerName;
    if (session->projectPath)
        scope.projectPath = ProjectCatalog::normalizedPath(*session->projectPath);
    if (m_hooks.lookup) {
        if (const std::optional<ProjectCatalog::Match> match = m_hooks.lookup(notice.providerID, session->threadID))
            scope.projectName = match->project.title;
    }
    scope.threadID = session->threadID;
    scope.threadName = notice.thread;
    if (m_hooks.setActiveScope)
        m_hooks.setActiveScope(scope);
    if (m_hooks.activateSession)
        m_hooks.activateSession(*session);
    if (hasLink && m_hooks.openUrl)
        m_hooks.openUrl(*catalogThread->link);
}
