#include "shelf/ShelfPresence.h"

#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"

#include <gtest/gtest.h>

namespace {

class ShelfPresenceTest : public ::testing::Test {
protected:
    platform::ManualTimerSource timers;
    QRect panel{1000, 200, 250, 500};
    QPoint pointer{0, 0};
    bool anchored = true;
    int shows = 0;
    int hides = 0;
    ShelfPresence presence{timers, {[this] {
                                        if (!anchored)
                                            return false;
                                        ++shows;
                                        return true;
                                    },
                                    [this] { ++hides; }, [this] { return panel; }, [this] { return pointer; }}};

    void poll() { timers.fire(ShelfPresence::pointerInterval); }
    void nearPanel() { pointer = panel.topLeft() - QPoint(39, 39); }
    void awayFromPanel() { pointer = panel.topLeft() - QPoint(41, 0); }
};

TEST_F(ShelfPresenceTest, ThePointerCanMoveFromTheBadgeIntoThePanel)
{
    presence.setHold(ShelfPresence::kNotch, true);
    EXPECT_TRUE(presence.isShowing());
    EXPECT_TRUE(presence.isPolling());
    presence.setHold(ShelfPresence::kNotch, false);
    EXPECT_TRUE(presence.isHidePending());

    nearPanel();
    poll();
    EXPECT_TRUE(presence.holds().contains(ShelfPresence::kPointer));
    EXPECT_FALSE(presence.isHidePending());
    EXPECT_EQ(timers.fire(ShelfPresence::hideDelay), 0);

    // Away again: hidden 0.6 s later, and the poll stops.
    awayFromPanel();
    poll();
    EXPECT_TRUE(presence.isShowing());
    timers.fire(ShelfPresence::hideDelay);
    EXPECT_FALSE(presence.isShowing());
    EXPECT_FALSE(presence.isPolling());
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 1);
}

TEST_F(ShelfPresenceTest, AHoldComingBackWithinTheDelayKeepsThePanel)
{
    presence.setHold(ShelfPresence::kNotch, true);
    presence.setHold(ShelfPresence::kNotch, false);
    // A drag enters the panel before the hide runs, then drops with the pointer away.
    presence.setHold(ShelfPresence::kDrag, true);
    EXPECT_FALSE(presence.isHidePending());
    presence.setHold(ShelfPresence::kDrag, false);
    presence.setHold(ShelfPresence::kDrag, false);  // removing an absent hold changes nothing
    EXPECT_EQ(timers.count(ShelfPresence::hideDelay), 1);
    timers.fire(ShelfPresence::hideDelay);
    EXPECT_FALSE(presence.isShowing());
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 1);
}

TEST_F(ShelfPresenceTest, CloseHidesAtOnceAndOnlyANewHoldReopens)
{
    presence.setHold(ShelfPresence::kNotch, true);
    nearPanel();
    poll();
    presence.close();
    EXPECT_FALSE(presence.isShowing());
    EXPECT_TRUE(presence.holds().isEmpty());
    EXPECT_EQ(timers.count(), 0);
    EXPECT_EQ(hides, 1);
    presence.setHold(ShelfPresence::kNotch, true);
    EXPECT_EQ(shows, 2);
}

TEST_F(ShelfPresenceTest, WithoutAnAnchorNothingShowsUntilTheNextChange)
{
    anchored = false;
    presence.setHold(ShelfPresence::kNotch, true);
    EXPECT_FALSE(presence.isShowing());
    EXPECT_EQ(timers.count(), 0);
    anchored = true;
    presence.setHold(ShelfPresence::kDrag, true);
    EXPECT_TRUE(presence.isShowing());
    // Hiding before anything showed does nothing.
    ShelfPresence idle{timers, {}};
    idle.close();
    EXPECT_FALSE(idle.isShowing());
}

} // namespace
