#pragma once

// How finished turns and sessions that need the user are announced: a turn
// notice beside the provider's ring or a notch moment, with the agent-turn
// sound; and how a clicked notice opens its conversation. Everything it
// reaches of the app comes in as hooks; a hook not set makes its step do
// nothing (false or none where an answer is asked). GUI thread only.

#include "catalog/CatalogTree.h"
#include "catalog/ProjectCatalog.h"
#include "notch/NotchMoment.h"
#include "notch/TurnNoticeCard.h"
#include "sessions/SessionTransitions.h"
#include "usage/UsageProvider.h"
#include "catalog/NoteScope.h"

#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class TurnNoticeController;

class TurnEvents {
public:
    static constexpr double noticeDuration = 5.0;
    static constexpr std::chrono::milliseconds momentDwell{2600};

    struct Hooks {
        // The "agents.announceTurns" preference.
        std::function<bool()> announces;
        std::function<QList<ProviderSummary>()> summaries;
        std::function<std::optional<ProjectCatalog::Match>(const QString& providerID, const QString& threadID)> lookup;
        std::function<std::optional<CatalogTree>()> catalogTree;
        std::function<void()> playSound;
        // The workspace panel shows and its active scope is this provider's.
        std::function<bool(const QString& providerID)> workspaceShowsProvider;
        std::function<void(const NotchMoment&, std::chrono::milliseconds dwell)> flash;
        // The notch's live sessions; none when the notch is gone.
        std::function<std::optional<QHash<QString, QList<AgentSession>>>()> sessions;
        std::function<void(const NoteScope&)> setActiveScope;
        std::function<void(const AgentSession&)> activateSession;
        std::function<void(const QUrl&)> openUrl;
    };

    TurnEvents(Hooks hooks, TurnNoticeController* notices);

    // Later wiring fills in the hooks of components made after this one.
    Hooks& hooks() { return m_hooks; }

    void present(const SessionTransitions::Event& event);
    void openThread(const TurnNotice& notice);

    // The texts an event is announced with: the conversation and its project.
    struct Conversation {
        QString thread;
        std::optional<QString> project;
    };
    Conversation conversation(const SessionTransitions::Event& event) const;

    // The moment for an event (the summary is the provider's, when the store knows it).
    static NotchMoment moment(const SessionTransitions::Event& event, const std::optional<ProviderSummary>& summary,
                              const Conversation& conversation);

private:
    std::optional<ProviderSummary> summaryFor(const QString& providerID) const;

    Hooks m_hooks;
    QPointer<TurnNoticeController> m_notices;
};
