#include "sessions/SessionTransitions.h"

#include <gtest/gtest.h>

namespace {

using State = AgentSession::State;
using Kind = SessionTransitions::Event::Kind;

const QDateTime kTransitionNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

AgentSession session(const QString& id, State state, qint64 ageSeconds)
{
    AgentSession s;
    s.id = id;
    s.name = id;
    s.state = state;
    s.since = kTransitionNow.addSecs(-ageSeconds);
    s.threadID = id;
    return s;
}

class TransitionsTest : public testing::Test {
protected:
    TransitionsTest()
    {
        transitions.onEvent = [this](const SessionTransitions::Event& e) { events.push_back(e); };
    }
    // One update with a single session under "claude"; returns the kinds it raised.
    std::vector<Kind> step(State state, qint64 age, const QString& id = "claude.1")
    {
        events.clear();
        transitions.update({{"claude", {session(id, state, age)}}}, kTransitionNow);
        std::vector<Kind> kinds;
        for (const auto& e : events)
            kinds.push_back(e.kind);
        return kinds;
    }

    SessionTransitions transitions;
    std::vector<SessionTransitions::Event> events;
};

using Kinds = std::vector<Kind>;

TEST_F(TransitionsTest, FirstSightingRaisesNothingWhateverTheState)
{
    // Each state, fresh, in a session seen for the first time: on the first update of all and
    // beside a session already known (a waiting or idle one known before would raise).
    for (const bool alone : {true, false}) {
        SessionTransitions fresh;
        fresh.onEvent = [this](const SessionTransitions::Event& e) { events.push_back(e); };
        const AgentSession known = session("claude.0", State::Busy, 0);
        if (!alone)
            fresh.update({{"claude", {known}}}, kTransitionNow);
        int n = 1;
        for (const State state : {State::Busy, State::Waiting, State::Idle}) {
            events.clear();
            QList<AgentSession> sessions{session(QStringLiteral("claude.%1").arg(n++), state, 0)};
            if (!alone)
                sessions.prepend(known);
            fresh.update({{"claude", sessions}}, kTransitionNow);
            EXPECT_TRUE(events.empty()) << "state " << int(state) << (alone ? " alone" : " beside a known one");
        }
    }
    // Seen again unchanged: still nothing.
    EXPECT_EQ(step(State::Waiting, 0), Kinds{});
    EXPECT_EQ(step(State::Waiting, 0), Kinds{});
}

TEST_F(TransitionsTest, FinishedAndNeedsYouOnlyWhenFresh)
{
    step(State::Busy, 0);
    EXPECT_EQ(step(State::Idle, 10), Kinds{Kind::Finished});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].providerID, QStringLiteral("claude"));
    EXPECT_EQ(events[0].session, session("claude.1", State::Idle, 10));

    step(State::Busy, 0);
    EXPECT_EQ(step(State::Idle, 31), Kinds{});
    EXPECT_EQ(step(State::Idle, 1), Kinds{}); // unchanged

    EXPECT_EQ(step(State::Waiting, 30), Kinds{Kind::NeedsYou}); // idle to waiting, 30 s still counts
    EXPECT_EQ(step(State::Idle, 0), Kinds{});                   // idle after waiting
    EXPECT_EQ(step(State::Waiting, 5), Kinds{Kind::NeedsYou});
    EXPECT_EQ(step(State::Busy, 0), Kinds{});                   // waiting to busy
    EXPECT_EQ(step(State::Idle, -20), Kinds{Kind::Finished});   // a since in the future counts
}

// A turn the person stopped did not finish; the next one that ends on its own did.
TEST_F(TransitionsTest, AnInterruptedTurnRaisesNothingEveryRound)
{
    step(State::Busy, 0);
    for (int round = 1; round <= 3; ++round) {
        events.clear();
        AgentSession stopped = session("claude.1", State::Idle, 2);
        stopped.interrupted = true;
        transitions.update({{"claude", {stopped}}}, kTransitionNow);
        EXPECT_TRUE(events.empty()) << round;
        EXPECT_EQ(step(State::Busy, 0), Kinds{}) << round;
        EXPECT_EQ(step(State::Waiting, 1), Kinds{Kind::NeedsYou}) << round;
        EXPECT_EQ(step(State::Busy, 0), Kinds{}) << round;
    }
    EXPECT_EQ(step(State::Idle, 1), Kinds{Kind::Finished});
}

TEST_F(TransitionsTest, ASessionMissingFromOneUpdateIsForgotten)
{
    step(State::Busy, 0);
    transitions.update({{"claude", {}}}, kTransitionNow);
    EXPECT_EQ(step(State::Idle, 0), Kinds{});
}

TEST_F(TransitionsTest, StatesAreRecordedWithoutAReceiverAndNotReplayed)
{
    transitions.onEvent = nullptr;
    step(State::Busy, 0);
    step(State::Idle, 0);
    transitions.onEvent = [this](const SessionTransitions::Event& e) { events.push_back(e); };
    EXPECT_EQ(step(State::Idle, 0), Kinds{});
    EXPECT_EQ(step(State::Waiting, 0), Kinds{Kind::NeedsYou});
}

TEST_F(TransitionsTest, EachMonitorKeyIsTrackedApartAndEveryChangeRaisesItsEvent)
{
    const QHash<QString, QList<AgentSession>> busy{{"claude", {session("a", State::Busy, 0), session("b", State::Busy, 0)}},
                                                   {"codex", {session("a", State::Busy, 0)}}};
    transitions.update(busy, kTransitionNow);
    transitions.update({{"claude", {session("a", State::Idle, 0), session("b", State::Waiting, 0)}},
                        {"codex", {session("a", State::Idle, 0)}}},
                       kTransitionNow);
    ASSERT_EQ(events.size(), 3u);
    std::set<std::pair<QString, QString>> seen;
    for (const auto& e : events)
        seen.insert({e.providerID, e.session.id});
    EXPECT_EQ(seen, (std::set<std::pair<QString, QString>>{{"claude", "a"}, {"claude", "b"}, {"codex", "a"}}));
}

} // namespace
