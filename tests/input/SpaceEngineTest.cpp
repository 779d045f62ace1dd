#include "input/QSN.h"
#include "platform/Desktops.h"
#include "platform/SwipeGestures.h"
#include "platform/testing/RecordingDesktops.h"
#include "platform/testing/RecordingSwipeGestures.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace input;
using Phase = platform::SwipeGestureEvent::Phase;

namespace {

class SpaceEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.desktops = &desktops;
        state.swipes = &swipes;
        qsn_set_switch_callback(state, [this](std::uint32_t index) { callbacks.push_back(index); });
    }
    void TearDown() override { qsn_stop(state); }

    platform::RecordingDesktops desktops;
    platform::RecordingSwipeGestures swipes;
    QsnState state;
    std::vector<std::uint32_t> callbacks;
};

TEST_F(SpaceEngineTest, ReadsTheCurrentDesktopAndRefusesWithoutAWindowManager)
{
    desktops.current = 2;
    desktops.count = 4;
    qsn_space_info info;
    ASSERT_TRUE(qsn_get_space_info(state, &info));
    EXPECT_EQ(info.index, 2u);
    EXPECT_EQ(info.spaceCount, 4u);
    EXPECT_STREQ(info.displayIdentifier, "screen-0");
    EXPECT_FALSE(qsn_get_space_info(state, nullptr));

    desktops.available = false;
    EXPECT_FALSE(qsn_get_space_info(state, &info));
    EXPECT_FALSE(qsn_start(state));
    EXPECT_FALSE(qsn_switch_in_direction(state, true));
    EXPECT_FALSE(qsn_switch_to_index(state, 1));
    EXPECT_TRUE(desktops.switches.isEmpty());
    EXPECT_TRUE(callbacks.empty());
}

struct EdgeCase {
    int current;
    bool right;
};

void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << (c.right ? "right from " : "left from ") << c.current;
}

class SpaceEngineEdgeTest : public SpaceEngineTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(SpaceEngineEdgeTest, RefusesAtTheEdgeAndSendsNothing)
{
    desktops.current = GetParam().current;
    EXPECT_FALSE(qsn_switch_in_direction(state, GetParam().right));
    EXPECT_TRUE(desktops.switches.isEmpty());
    EXPECT_TRUE(callbacks.empty());
}

INSTANTIATE_TEST_SUITE_P(Edges, SpaceEngineEdgeTest, ::testing::Values(EdgeCase{0, false}, EdgeCase{3, true}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             return std::string(info.param.right ? "RightFromLast" : "LeftFromFirst");
                         });

TEST_F(SpaceEngineTest, OneStepMovesOneDesktopAndCallsBack)
{
    ASSERT_TRUE(qsn_start(state));
    desktops.current = 1;
    EXPECT_TRUE(qsn_switch_in_direction(state, true));
    EXPECT_TRUE(qsn_switch_in_direction(state, false));
    EXPECT_EQ(desktops.switches, (QList<int>{2, 1}));
    EXPECT_EQ(callbacks, (std::vector<std::uint32_t>{2, 1}));

    desktops.refuseSwitches = true;
    EXPECT_FALSE(qsn_switch_in_direction(state, true));
    EXPECT_EQ(callbacks.size(), 2u);
}

TEST_F(SpaceEngineTest, AJumpIsOneRequestAndClampsToTheLastDesktop)
{
    ASSERT_TRUE(qsn_start(state));
    desktops.count = 3;
    desktops.current = 0;
    EXPECT_FALSE(qsn_switch_to_index(state, 5));
    EXPECT_EQ(desktops.switches, QList<int>{2});
    EXPECT_EQ(callbacks, std::vector<std::uint32_t>{2});
    std::int32_t cached = -1;
    EXPECT_TRUE(qsn_cached_index(state, "screen-0", &cached));
    EXPECT_EQ(cached, 2);

    // Already there: nothing sent; in range answers true, a clamped target false.
    EXPECT_TRUE(qsn_switch_to_index(state, 2));
    EXPECT_FALSE(qsn_switch_to_index(state, 9));
    EXPECT_EQ(desktops.switches.size(), 1);
    EXPECT_EQ(callbacks.size(), 1u);
}

TEST_F(SpaceEngineTest, CountsFromItsOwnLastSwitchUntilTheCacheIsReset)
{
    ASSERT_TRUE(qsn_start(state));
    desktops.followSwitches = false;  // the window manager has not caught up yet
    desktops.current = 0;
    ASSERT_TRUE(qsn_switch_in_direction(state, true));
    ASSERT_TRUE(qsn_switch_in_direction(state, true));
    EXPECT_EQ(desktops.switches, (QList<int>{1, 2}));

    qsn_reset_index_cache(state);
    ASSERT_TRUE(qsn_switch_in_direction(state, true));
    EXPECT_EQ(desktops.switches.back(), 1);

    // Stopped: no cache, every switch counts from the window manager's report.
    qsn_stop(state);
    ASSERT_TRUE(qsn_switch_in_direction(state, true));
    ASSERT_TRUE(qsn_switch_in_direction(state, true));
    EXPECT_EQ(desktops.switches.mid(3), (QList<int>{1, 1}));
}

TEST_F(SpaceEngineTest, StartIsIdempotentAndGrabsSwipesOnlyForTheTakeover)
{
    ASSERT_TRUE(qsn_start(state));
    ASSERT_TRUE(qsn_start(state));
    EXPECT_EQ(swipes.starts, 1);
    EXPECT_FALSE(swipes.grabbing);
    qsn_set_swipe_takeover(state, true);
    EXPECT_TRUE(swipes.grabbing);
    qsn_stop(state);
    EXPECT_FALSE(swipes.isRunning());

    // Without gesture support the engine still switches desktops.
    swipes.available = false;
    EXPECT_TRUE(qsn_start(state));
    EXPECT_TRUE(qsn_switch_to_index(state, 3));
}

platform::SwipeGestureEvent swipe(Phase phase, double progress = 0, double velocity = 0, int fingers = 3,
                                  bool synthetic = false)
{
    platform::SwipeGestureEvent event;
    event.phase = phase;
    event.progress = progress;
    event.velocity = velocity;
    event.fingers = fingers;
    event.synthetic = synthetic;
    return event;
}

struct SwipeCase {
    const char* name;
    bool takeover;
    std::vector<platform::SwipeGestureEvent> events;
    std::vector<bool> swallowed;
    QList<int> switches;
};

void PrintTo(const SwipeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwipeTakeoverTest : public SpaceEngineTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeTakeoverTest, SwitchesAtMostOncePerSwipe)
{
    const SwipeCase& c = GetParam();
    desktops.current = 1;
    ASSERT_TRUE(qsn_start(state));
    qsn_set_swipe_takeover(state, c.takeover);
    std::vector<bool> swallowed;
    for (const auto& event : c.events)
        swallowed.push_back(swipes.send(event));
    EXPECT_EQ(swallowed, c.swallowed);
    EXPECT_EQ(desktops.switches, c.switches);
    EXPECT_FALSE(state.taking_over);
}

INSTANTIATE_TEST_SUITE_P(
    Swipes, SwipeTakeoverTest,
    ::testing::Values(
        SwipeCase{"Off", false,
                  {swipe(Phase::began), swipe(Phase::changed, 5), swipe(Phase::ended, 5, 5)},
                  {false, false, false},
                  {}},
        SwipeCase{"FirstProgressSwitches", true,
                  {swipe(Phase::began), swipe(Phase::changed, 0), swipe(Phase::changed, 4), swipe(Phase::changed, -9),
                   swipe(Phase::ended, -9, -9)},
                  {true, true, true, true, true},
                  {2}},
        SwipeCase{"EndVelocitySwitchesLeft", true,
                  {swipe(Phase::began), swipe(Phase::changed, 0), swipe(Phase::ended, 0, -3)},
                  {true, true, true},
                  {0}},
        SwipeCase{"NoMovementSwitchesNothing", true,
                  {swipe(Phase::began), swipe(Phase::changed, 0), swipe(Phase::ended, 0, 0)},
                  {true, true, true},
                  {}},
        SwipeCase{"CancelledSwitchesNothing", true,
                  {swipe(Phase::began), swipe(Phase::other), swipe(Phase::cancelled), swipe(Phase::other)},
                  {true, true, true, false},
                  {}},
        SwipeCase{"PostedByAProgramPasses", true,
                  {swipe(Phase::began, 0, 0, 3, true), swipe(Phase::changed, 5, 0, 3, true)},
                  {false, false},
                  {}},
        SwipeCase{"FourFingersPass", true,
                  {swipe(Phase::began, 0, 0, 4), swipe(Phase::changed, 5, 0, 4), swipe(Phase::ended, 5, 5, 4)},
                  {false, false, false},
                  {}},
        SwipeCase{"ChangedWithoutBeganPasses", true,
                  {swipe(Phase::changed, 5), swipe(Phase::ended, 5, 5)},
                  {false, false},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpaceEngineTest, TurningTheTakeoverOffEndsASwipeInProgress)
{
    ASSERT_TRUE(qsn_start(state));
    qsn_set_swipe_takeover(state, true);
    EXPECT_TRUE(swipes.send(swipe(Phase::began)));
    qsn_set_swipe_takeover(state, false);
    EXPECT_FALSE(state.taking_over);
    EXPECT_FALSE(swipes.grabbing);
    EXPECT_FALSE(swipes.send(swipe(Phase::changed, 3)));
    EXPECT_TRUE(desktops.switches.isEmpty());
}

} // namespace
