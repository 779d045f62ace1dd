#include "app/TurnEventRoute.h"

#include "core/Preferences.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "notch/TurnNoticeController.h"
#include "platform/Clock.h"
#include "usage/UsageStore.h"

#include <QDesktopServices>

TurnEventRoute::TurnEventRoute(Context context, QObject* parent)
    : QObject(parent), m_notch(&context.notch), m_clock(context.clock),
      m_notices(std::make_unique<TurnNoticeController>(context.overlay, context.timers, context.clock))
{
    QPointer<NotchWindowController> notch(&context.notch);
    QPointer<Preferences> preferences(context.preferences);
    QPointer<UsageStore> store(context.store);

    TurnEvents::Hooks hooks;
    hooks.announces = [preferences] { return preferences && preferences->announcesAgentTurns(); };
    hooks.summaries = [store] { return store ? store->providerSummaries() : QList<ProviderSummary>(); };
    hooks.flash = [notch](const NotchMoment& moment, std::chrono::milliseconds dwell) {
        if (notch)
            notch->flash(moment, dwell);
    };
    hooks.sessions = [notch]() -> std::optional<QHash<QString, QList<AgentSession>>> {
        if (!notch)
            return std::nullopt;
        return notch->model()->sessions();
    };
    // Our own links (claude:// and codex:// with an encoded id) open in the app that registered them.
    hooks.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    m_events = std::make_unique<TurnEvents>(std::move(hooks), m_notices.get());

    m_notices->anchorFor = [notch](const QString& providerID) -> std::optional<NotesAnchor> {
        return notch ? notch->ringAnchor(providerID) : std::nullopt;
    };
    m_notices->onVisibilityChange = [notch](bool visible) {
        if (notch)
            notch->hold(QStringLiteral("turn"), visible);
    };
    TurnEvents* events = m_events.get();
    m_notices->onOpen = [events](const TurnNotice& notice) { events->openThread(notice); };
    m_transitions.onEvent = [events](const SessionTransitions::Event& event) { events->present(event); };

    connect(context.notch.model(), &NotchViewModel::sessionsChanged, this, &TurnEventRoute::updateTransitions);
}

TurnEventRoute::~TurnEventRoute() = default;

void TurnEventRoute::updateTransitions()
{
    if (!m_notch)
        return;
    m_transitions.update(m_notch->model()->sessions(), m_clock.now());
}

#include "moc_TurnEventRoute.cpp"
