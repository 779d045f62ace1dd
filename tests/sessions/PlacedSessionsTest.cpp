#include "sessions/PlacedSessions.h"

#include "usage/UsageState.h"
#include "usage/UsagePrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

AgentSession session(const QString& id, std::optional<SessionPlace> place = std::nullopt)
{
    AgentSession s;
    s.id = id;
    s.name = id;
    s.place = place;
    return s;
}

} // namespace

TEST(PlacedSessionsTest, MergesEachMonitorsListPlacedIntoTheUsageState)
{
    UsageState usage;
    PlacedSessions placed(usage);
    QSignalSpy announced(&usage, &UsageState::sessionsChanged);

    // Without a placer no session keeps a place; each monitor's list replaces its own.
    const SessionPlace somewhere{1, 2, 3, 4};
    placed.receive(QStringLiteral("codex"), {session(QStringLiteral("codex.1"), somewhere)});
    placed.receive(QStringLiteral("grok"), {});
    EXPECT_EQ(usage.sessions().value(QStringLiteral("codex")), QList<AgentSession>{session(QStringLiteral("codex.1"))});
    EXPECT_TRUE(usage.sessions().contains(QStringLiteral("grok")));
    EXPECT_EQ(placed.received().value(QStringLiteral("codex")).front().place, somewhere);
    EXPECT_EQ(announced.count(), 2);

    // A placer places every later list, and every list already received when asked again.
    const SessionPlace there{0, 4, 9, 9};
    placed.setPlacer([there](QList<AgentSession> sessions) {
        for (AgentSession& s : sessions)
            s.place = there;
        return sessions;
    });
    placed.placeAgain();
    EXPECT_EQ(usage.sessions().value(QStringLiteral("codex")).front().place, there);
    placed.receive(QStringLiteral("claude"), {session(QStringLiteral("claude.1"))});
    EXPECT_EQ(usage.sessions().value(QStringLiteral("claude")).front().place, there);
    EXPECT_EQ(usage.sessions().size(), 3);
}
