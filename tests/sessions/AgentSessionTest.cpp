#include "usage/AgentSession.h"
#include "usage/UsagePrinters.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

AgentSession make(const QString& id, AgentSession::State state, qint64 secondsAgo = 0)
{
    AgentSession s;
    s.id = id;
    s.name = id;
    s.state = state;
    s.since = kNow.addSecs(-secondsAgo);
    s.threadID = id;
    return s;
}

using S = AgentSession::State;
using A = ActivitySummary::State;

struct SummaryCase {
    const char* name;
    QList<S> states;
    A expected;
};

void PrintTo(const SummaryCase& c, std::ostream* os)
{
    *os << c.name;
}

class ActivitySummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(ActivitySummaryTest, FoldsTheListIntoOneState)
{
    QList<AgentSession> sessions;
    for (int i = 0; i < GetParam().states.size(); ++i)
        sessions.append(make(QString::number(i), GetParam().states[i], i));
    const auto summary = ActivitySummary::make(sessions);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->state, GetParam().expected);
    EXPECT_EQ(summary->sessions, sessions);
}

INSTANTIATE_TEST_SUITE_P(Lists, ActivitySummaryTest,
    testing::Values(SummaryCase{"OnlyIdle", {S::Idle, S::Idle}, A::Idle},
                    SummaryCase{"OneWaitingAmongBusy", {S::Busy, S::Busy, S::Waiting, S::Busy}, A::Waiting},
                    SummaryCase{"BusyAndIdle", {S::Idle, S::Busy}, A::Working}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmptyActivitySummaryTest, EmptyListGivesNoSummary)
{
    EXPECT_FALSE(ActivitySummary::make({}));
}

TEST(AgentSessionTest, EqualityCoversSinceAndPlace)
{
    const AgentSession a = make("a", S::Busy);
    AgentSession later = a;
    later.since = a.since.addMSecs(1);
    EXPECT_NE(a, later);
    AgentSession placed = a;
    placed.place = SessionPlace{1, 4, 77, 0x400001};
    EXPECT_NE(a, placed);
    AgentSession otherWindow = placed;
    otherWindow.place->windowNumber = 0x400002;
    EXPECT_NE(placed, otherWindow);
    EXPECT_EQ(placed, AgentSession(placed));
}

TEST(AgentSessionTest, WithStateKeepsEveryOtherField)
{
    AgentSession full = make("claude.42", S::Busy, 30);
    full.detail = QStringLiteral("cli · project");
    full.waitingFor = QStringLiteral("permission");
    full.pid = 42;
    full.bundleID = QStringLiteral("org.example.term");
    full.place = SessionPlace{0, 2, 41, 9};
    full.projectPath = QStringLiteral("/home/u/project");
    full.threadID = QStringLiteral("claude:abc");

    for (const AgentSession& original : {full, make("claude.7", S::Waiting)}) {
        const AgentSession changed = original.withState(S::Idle, kNow);
        AgentSession expected = original;
        expected.state = S::Idle;
        expected.since = kNow;
        EXPECT_EQ(changed, expected);
    }
}

TEST(SortSessionsTest, WaitingThenBusyThenIdleNewestFirstWithinAState)
{
    QList<AgentSession> sessions{make("idle-old", S::Idle, 50), make("busy-old", S::Busy, 40),
                                 make("wait", S::Waiting, 90), make("idle-new", S::Idle, 1),
                                 make("busy-new", S::Busy, 2)};
    sortSessions(sessions);
    QStringList order;
    for (const AgentSession& s : sessions)
        order.append(s.id);
    EXPECT_EQ(order, (QStringList{"wait", "busy-new", "busy-old", "idle-new", "idle-old"}));
}

} // namespace
