#include "app/SendRouting.h"

#include "core/Preferences.h"
#include "catalog/ProjectCatalog.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Services.h"
#include "usage/UsageStore.h"
#include "workspace/WorkspaceViewModel.h"
#include "notes/WorkspaceStore.h"

#include <QDesktopServices>

using input::DeliveryOutcome;
using capture::SendCoordinator;
using capture::SendDestination;

namespace {
const QString kDash = QString::fromUtf8(" \u2014 ");
} // namespace

SendRouting::SendRouting(Platform platform, Targets targets, QObject* parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_targets(std::move(targets))
    , m_store(m_targets.store)
    , m_notch(m_targets.notch)
    , m_usage(m_targets.usage)
    , m_delivery({m_platform.front, m_platform.keys, m_platform.timers, m_platform.clock, m_platform.openLink,
                  m_platform.pasteboard, m_platform.selection, m_platform.fields, m_platform.tmux})
    , m_locator(m_platform.desktops, m_platform.windows)
    , m_apps(m_locator, m_platform.windows, m_platform.launcher, &m_platform.desktops)
{
    m_apps.install(m_sender);
    m_sender.switchToSpace = m_targets.switchToSpace;
    m_sender.deliver = [this](input::SendDelivery delivery, qint32 pid, quint64 window, const std::optional<QUrl>& link,
                              input::DeliveryCompletion completion) {
        m_delivery.deliverToApp(delivery, pid, window, link, std::move(completion));
    };
    m_sender.deliverToPane = [this](input::SendDelivery delivery, qint32 serverPID, quint32 pty,
                                    input::DeliveryCompletion completion) {
        m_delivery.deliverToPane(delivery, serverPID, pty, std::move(completion));
    };
    QPointer<SendRouting> self(this);
    m_sender.linkFor = [self](const AgentSession& session) {
        return self ? self->threadLink(session) : std::nullopt;
    };

    if (m_usage)
        connect(m_usage, &UsageStore::snapshotsChanged, this, &SendRouting::updateDestinations);
    if (m_notch)
        connect(m_notch->model(), &NotchViewModel::sessionsChanged, this, &SendRouting::updateDestinations);
    if (m_store)
        connect(m_store, &WorkspaceStore::activeScopeChanged, this, &SendRouting::updateDestinations);
    if (WorkspaceViewModel* notes = m_targets.notes) {
        // The panel outlives this routing; it sends nothing while the app ends.
        notes->onSend = [this](const SendDestination& destination, const QString& text) {
            presentSendResult(destination, text);
        };
        connect(this, &SendRouting::destinationsChanged, notes, &WorkspaceViewModel::setDestinations);
    }
    updateDestinations();
}

SendRouting::~SendRouting() = default;

QHash<QString, QList<AgentSession>> SendRouting::liveSessions() const
{
    return m_notch ? m_notch->model()->sessions() : QHash<QString, QList<AgentSession>>();
}

void SendRouting::updateDestinations()
{
    const QList<ProviderSnapshot> snapshots = m_usage ? m_usage->snapshots() : QList<ProviderSnapshot>();
    const NoteScope scope = m_store ? m_store->activeScope() : NoteScope();
    QList<SendDestination> row = SendCoordinator::destinations(scope, snapshots, liveSessions());
    if (row == m_destinations)
        return;
    m_destinations = std::move(row);
    if (m_targets.setDestinations)
        m_targets.setDestinations(m_destinations);
    Q_EMIT destinationsChanged(m_destinations);
}

QString SendRouting::providerName(const QString& providerID) const
{
    if (m_usage) {
        for (const ProviderSummary& summary : m_usage->providerSummaries()) {
            if (summary.id == providerID)
                return summary.name;
        }
    }
    if (m_notch) {
        for (const ProviderSnapshot& snapshot : m_notch->model()->snapshots()) {
            if (snapshot.id == providerID)
                return snapshot.displayName;
        }
    }
    return providerID;
}

std::optional<QUrl> SendRouting::threadLink(const AgentSession& session) const
{
    ProjectCatalog* catalog = m_targets.catalog();
    if (!m_notch || !catalog)
        return std::nullopt;
    const QHash<QString, QList<AgentSession>> sessions = liveSessions();
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        const bool holds = std::any_of(it.value().cbegin(), it.value().cend(),
                                       [&session](const AgentSession& s) { return s.id == session.id; });
        if (!holds)
            continue;
        const std::optional<ProjectCatalog::Match> match = catalog->lookup(it.key(), session.threadID);
        return match ? match->thread.link : std::nullopt;
    }
    return std::nullopt;
}

QString SendRouting::lineCountText(const QString& text)
{
    const qsizetype count = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    return count == 1 ? QStringLiteral("1 line") : QString::number(count) + QStringLiteral(" lines");
}

SendCoordinator::Result SendRouting::presentSendResult(const SendDestination& chosen, const QString& text)
{
    // A copy: the chosen entry may live in the send row, which the scope change below replaces.
    const SendDestination destination = chosen;
    const QList<AgentSession> sessions = liveSessions().value(destination.providerID);
    const QString lines = lineCountText(text);
    const input::SendDelivery delivery =
        m_targets.preferences ? input::sendDeliveryFromRawValue(m_targets.preferences->sendDelivery())
                                    .value_or(input::SendDelivery::copy)
                              : input::SendDelivery::copy;

    if (destination.sessionID && m_store) {
        const auto session = std::find_if(sessions.cbegin(), sessions.cend(),
                                          [&](const AgentSession& s) { return s.id == *destination.sessionID; });
        if (session != sessions.cend()) {
            NoteScope scope;
            scope.providerID = destination.providerID;
            // A live destination is named after its session: the scope names the provider,
            // whether or not the catalog knows the conversation.
            scope.providerName = providerName(destination.providerID);
            if (session->projectPath)
                scope.projectPath = ProjectCatalog::normalizedPath(*session->projectPath);
            scope.threadID = session->threadID;
            scope.threadName = session->name;
            if (ProjectCatalog* catalog = m_targets.catalog()) {
                if (const auto match = catalog->lookup(destination.providerID, session->threadID)) {
                    scope.projectName = match->project.title;
                    scope.threadName = match->thread.name;
                }
            }
            m_store->setActiveScope(scope);
        }
    }

    QPointer<SendRouting> self(this);
    // A copy completed during the send is told by the send's own moment below; one that
    // comes later is a delivery that pasted nothing.
    auto sending = std::make_shared<bool>(true);
    const SendCoordinator::Result result =
        m_sender.send(destination, sessions, delivery, [self, destination, lines, sending](DeliveryOutcome outcome) {
            if (*sending && outcome == DeliveryOutcome::windowUnknown)
                return; // the copied moment below says why
            if (self)
                self->presentDeliveryResult(destination, lines, outcome, !*sending);
        });
    *sending = false;

    const NotchMoment::Mark mark = NotchMoment::Mark::provider(destination.glyph);
    const QString copiedDetail = lines + QStringLiteral(" on the clipboard") + kDash + QStringLiteral("paste it");
    switch (result.outcome) {
    case SendCoordinator::Outcome::jumped:
    case SendCoordinator::Outcome::opened:
        if (m_targets.hidePanel)
            m_targets.hidePanel();
        if (delivery == input::SendDelivery::copy && m_notch) {
            const QString verb = result.outcome == SendCoordinator::Outcome::jumped ? QStringLiteral("Sent to ")
                                                                                    : QStringLiteral("Opened ");
            m_notch->flash(NotchMoment::make(mark, verb + destination.name, copiedDetail));
        }
        break;
    case SendCoordinator::Outcome::copiedOnly:
        presentCopied(result, lines);
        break;
    }
    return result;
}

void SendRouting::presentCopied(const SendCoordinator::Result& result, const QString& lines)
{
    if (!m_notch)
        return;
    QString why;
    switch (result.held) {
    case SendCoordinator::Held::none: why = QStringLiteral("nothing of it is running here to jump to"); break;
    case SendCoordinator::Held::noWindow: why = QStringLiteral("no window here shows it"); break;
    case SendCoordinator::Held::otherWindows: why = QStringLiteral("its terminal has other windows or tabs"); break;
    case SendCoordinator::Held::windowUnconfirmed: why = QStringLiteral("its terminal window can't be told apart"); break;
    case SendCoordinator::Held::multiplexer:
        why = result.server.isEmpty() ? QStringLiteral("it runs inside another terminal program")
                                      : QStringLiteral("it runs inside ") + result.server;
        break;
    case SendCoordinator::Held::copyOnly: why = QStringLiteral("paste it"); break;
    }
    m_notch->flash(NotchMoment::make(NotchMoment::Mark::provider(result.destination.glyph),
                                     QStringLiteral("Copied for ") + result.destination.name,
                                     lines + QStringLiteral(" on the clipboard") + kDash + why));
}

void SendRouting::presentDeliveryResult(const SendDestination& destination, const QString& lines, DeliveryOutcome outcome,
                                        bool pastedNothing)
{
    if (!m_notch)
        return;
    const NotchMoment::Mark mark = NotchMoment::Mark::provider(destination.glyph);
    switch (outcome) {
    case DeliveryOutcome::copied:
        // Nothing was pasted: the window in front takes no paste that is safe to press, or
        // another program holds the keyboard.
        if (pastedNothing)
            m_notch->flash(NotchMoment::make(mark, QStringLiteral("Copied for ") + destination.name,
                                             lines + QStringLiteral(" on the clipboard") + kDash + QStringLiteral("paste it")));
        return;
    case DeliveryOutcome::pasted:
        m_notch->flash(NotchMoment::make(mark, QStringLiteral("Pasted into ") + destination.name,
                                         lines + QStringLiteral(" in the chat") + kDash + QStringLiteral("press Return to send")));
        return;
    case DeliveryOutcome::sent:
        m_notch->flash(NotchMoment::make(mark, QStringLiteral("Sent to ") + destination.name,
                                         lines + kDash + destination.name + QStringLiteral(" is on it")));
        return;
    case DeliveryOutcome::held:
        // The terminal asks the person about the paste first (a prompt or a dialog of its own):
        // nothing has reached the agent yet.
        m_notch->flash(NotchMoment::make(mark, QStringLiteral("Not sent yet to ") + destination.name,
                                         lines + kDash + QStringLiteral("answer the terminal's paste question, then press Return")));
        return;
    case DeliveryOutcome::windowUnknown:
        m_notch->flash(NotchMoment::make(mark, QStringLiteral("Copied for ") + destination.name,
                                         lines + QStringLiteral(" on the clipboard") + kDash
                                             + QStringLiteral("its terminal has other windows or tabs")));
        return;
    case DeliveryOutcome::paneUnreachable:
        m_notch->flash(NotchMoment::make(mark, QStringLiteral("Copied for ") + destination.name,
                                         lines + QStringLiteral(" on the clipboard") + kDash
                                             + QStringLiteral("its tmux pane can't be reached")));
        return;
    case DeliveryOutcome::notInFront:
        m_notch->flash(NotchMoment::make(mark, QStringLiteral("Copied for ") + destination.name,
                                         lines + QStringLiteral(" on the clipboard") + kDash
                                             + QStringLiteral("its window did not come forward")));
        return;
    }
}

bool isAgentLink(const QUrl& link)
{
    // Links come from other tools' history files: only the agents' own schemes are
    // handed to the desktop, never a file, a web page or another program's scheme.
    const QString scheme = link.scheme().toLower();
    return link.isValid() && (scheme == QLatin1String("claude") || scheme == QLatin1String("codex"));
}

SendRouting::Platform SendRouting::Platform::of(const platform::Services& services)
{
    Platform platform{*services.frontWindow, *services.desktops, *services.windows, *services.keys,
                      *services.launcher,    *services.timers,   *services.clock,   [](const QUrl& link) {
                          if (isAgentLink(link))
                              QDesktopServices::openUrl(link);
                      }};
    platform.pasteboard = services.pasteboard.get();
    platform.selection = services.selection.get();
    platform.fields = services.focusedText.get();
    platform.tmux = services.tmux.get();
    return platform;
}

#include "moc_SendRouting.cpp"
