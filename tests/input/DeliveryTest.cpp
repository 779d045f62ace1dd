#include "input/Delivery.h"
#include "platform/Clock.h"
#include "platform/FrontWindow.h"
#include "platform/SyntheticKeys.h"
#include "platform/Timers.h"
#include "ModifierMasks.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace input;
using Chord = platform::RecordingSyntheticKeys::Chord;

namespace {

class DeliveryTest : public ::testing::Test {
public:
    DeliveryTest()
    {
        windows.active = other;
    }

    void deliver(SendDelivery mode, qint32 pid, std::optional<QUrl> link = std::nullopt)
    {
        delivery.deliverToApp(mode, pid, link, [this](DeliveryOutcome o) { outcomes.append(o); });
    }

    // Moves time on by ms, firing whatever timers of that length are due on the way.
    void step(std::chrono::milliseconds interval, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            clock.advance(interval.count());
            timers.fire(interval);
        }
    }

    static inline const platform::AppWindow agent{1, 100, QStringLiteral("Cursor"), QStringLiteral("cursor")};
    static inline const platform::AppWindow other{2, 200, QStringLiteral("Gedit"), QStringLiteral("gedit")};
    static inline const platform::AppWindow terminal{3, 300, QStringLiteral("XTerm"), QStringLiteral("xterm")};

    platform::ManualClock clock;
    platform::ManualTimerSource timers;
    platform::FakeFrontWindow windows;
    platform::RecordingSyntheticKeys keys;
    QList<QUrl> opened;
    Delivery delivery{{windows, keys, timers, clock, [this](const QUrl& url) { opened.append(url); }}};
    QList<DeliveryOutcome> outcomes;
};

TEST_F(DeliveryTest, CopyCompletesAtOnceWithoutAKey)
{
    deliver(SendDelivery::copy, agent.pid.value());
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::copied});
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(timers.count(), 0);
}

TEST_F(DeliveryTest, PastesOnceTheAppIsInFrontAndHasSettled)
{
    deliver(SendDelivery::paste, agent.pid.value());
    step(Delivery::frontCheck, 3);
    windows.active = agent; // the window manager brought it forward
    step(Delivery::frontCheck);
    EXPECT_TRUE(keys.posted.isEmpty());
    step(Delivery::settle);
    EXPECT_EQ(keys.posted, QList<Chord>{(Chord{XK_v, kControl})});
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::pasted});
    EXPECT_EQ(delivery.running(), 0);
}

TEST_F(DeliveryTest, PasteAndSendPressesReturnInATerminalWithItsOwnPaste)
{
    windows.active = terminal;
    deliver(SendDelivery::pasteAndSend, terminal.pid.value(), QUrl(QStringLiteral("codex://threads/t1")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("codex://threads/t1"))});
    step(Delivery::settle); // a deep link gets the longer settle
    EXPECT_TRUE(keys.posted.isEmpty());
    step(Delivery::settleAfterLink);
    EXPECT_EQ(keys.posted, QList<Chord>{(Chord{XK_v, kControl | kShift})});
    EXPECT_TRUE(outcomes.isEmpty());
    step(Delivery::returnDelay);
    EXPECT_EQ(keys.posted, (QList<Chord>{{XK_v, kControl | kShift}, {XK_Return, 0}}));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::sent});
}

TEST_F(DeliveryTest, NothingReachesAWindowThatIsNotInFront)
{
    struct Case {
        const char* name;
        SendDelivery mode;
        std::function<void(DeliveryTest&)> run;
        QList<Chord> posted;
    };
    const Case cases[] = {
        {"never came forward", SendDelivery::paste,
         [](DeliveryTest& t) { t.step(Delivery::frontCheck, int(Delivery::frontWait / Delivery::frontCheck)); }, {}},
        {"focus moved away during the settle delay", SendDelivery::pasteAndSend,
         [](DeliveryTest& t) {
             t.windows.active = agent;
             t.step(Delivery::frontCheck);
             t.windows.active = other;
             t.step(Delivery::settle);
         },
         {}},
        {"focus moved away before Return", SendDelivery::pasteAndSend,
         [](DeliveryTest& t) {
             t.windows.active = agent;
             t.step(Delivery::frontCheck);
             t.step(Delivery::settle);
             t.windows.active = other;
             t.step(Delivery::returnDelay);
         },
         {{XK_v, kControl}}},
    };
    for (const Case& c : cases) {
        DeliveryTest* t = this;
        t->keys.posted.clear();
        t->outcomes.clear();
        t->windows.active = other;
        t->deliver(c.mode, agent.pid.value());
        c.run(*t);
        EXPECT_EQ(t->outcomes, QList<DeliveryOutcome>{DeliveryOutcome::notInFront}) << c.name;
        EXPECT_EQ(t->keys.posted, c.posted) << c.name;
        EXPECT_EQ(t->delivery.running(), 0) << c.name;
    }
}

TEST(SendDelivery, RawValues)
{
    for (const SendDelivery d : allSendDeliveries())
        EXPECT_EQ(sendDeliveryFromRawValue(rawValue(d)), d);
    EXPECT_FALSE(sendDeliveryFromRawValue(QStringLiteral("Paste")));
}

} // namespace
