#include "input/Delivery.h"
#include "platform/Clock.h"
#include "platform/FocusedText.h"
#include "platform/FrontWindow.h"
#include "platform/Pasteboard.h"
#include "platform/PrimarySelection.h"
#include "platform/SyntheticKeys.h"
#include "platform/Timers.h"
#include "platform/testing/FakeFocusedText.h"
#include "platform/testing/FakeFrontWindow.h"
#include "platform/testing/FakePrimarySelection.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/MemoryPasteboard.h"
#include "platform/testing/RecordingSyntheticKeys.h"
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
        pasteboard.setText(QStringLiteral("from a note"));
        fields.available = false;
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
    platform::MemoryPasteboard pasteboard;
    platform::FakePrimarySelection selection;
    platform::FakeFocusedText fields;
    QList<QUrl> opened;
    Delivery delivery{{windows, keys, timers, clock, [this](const QUrl& url) { opened.append(url); }, &pasteboard,
                       &selection, &fields}};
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

TEST_F(DeliveryTest, ReturnFollowsOnlyAPasteIntoAFieldTheAccessibilityBusConfirms)
{
    struct Case {
        const char* name;
        bool available;
        bool focused;
        QList<Chord> posted;
        DeliveryOutcome outcome;
    };
    const Case cases[] = {
        {"no accessibility bus", false, false, {{XK_v, kControl}}, DeliveryOutcome::pasted},
        {"no focused text field", true, false, {{XK_v, kControl}}, DeliveryOutcome::pasted},
        {"a focused text field", true, true, {{XK_v, kControl}, {XK_Return, 0}}, DeliveryOutcome::sent},
    };
    for (const Case& c : cases) {
        keys.posted.clear();
        outcomes.clear();
        fields.available = c.available;
        fields.focused = c.focused ? std::set<qint32>{agent.pid.value()} : std::set<qint32>{};
        fields.asks = 0;
        windows.active = agent;
        deliver(SendDelivery::pasteAndSend, agent.pid.value());
        step(Delivery::settle);
        step(Delivery::fieldRetry, int(Delivery::fieldSearch / Delivery::fieldRetry));
        step(Delivery::returnDelay);
        EXPECT_EQ(keys.posted, c.posted) << c.name;
        EXPECT_EQ(outcomes, QList<DeliveryOutcome>{c.outcome}) << c.name;
        // Searched for about 2.5 s when the bus answers, not at all without it.
        EXPECT_EQ(fields.asks, !c.available ? 0 : c.focused ? 1 : 11) << c.name;
    }
}

// Each terminal gets the paste its own default bindings perform; one that pastes PRIMARY
// is given the text there first. A terminal takes a paste, so Return follows.
TEST_F(DeliveryTest, TerminalsGetThePasteTheyPerformAndReturn)
{
    struct Case {
        const char* appClass;
        const char* instance;
        Chord paste;
        bool primary;
    };
    const Case cases[] = {
        {"XTerm", "xterm", {XK_Insert, kShift}, true},
        {"UXTerm", "uxterm", {XK_Insert, kShift}, true},
        {"URxvt", "urxvt", {XK_Insert, kShift}, true},
        {"st-256color", "st-256color", {XK_v, kControl | kShift}, false},
        {"kitty", "kitty", {XK_v, kControl | kShift}, false},
        {"Alacritty", "Alacritty", {XK_v, kControl | kShift}, false},
        {"konsole", "konsole", {XK_v, kControl | kShift}, false},
        {"Gnome-terminal", "gnome-terminal-server", {XK_v, kControl | kShift}, false},
        {"Xfce4-terminal", "xfce4-terminal", {XK_v, kControl | kShift}, false},
        {"Terminator", "terminator", {XK_v, kControl | kShift}, false},
        {"Tilix", "tilix", {XK_v, kControl | kShift}, false},
    };
    for (const Case& c : cases) {
        keys.posted.clear();
        outcomes.clear();
        selection.selected.reset();
        const platform::AppWindow terminal{3, 300, QString::fromLatin1(c.appClass), QString::fromLatin1(c.instance)};
        windows.active = terminal;
        deliver(SendDelivery::pasteAndSend, 300);
        step(Delivery::settle);
        EXPECT_EQ(keys.posted, QList<Chord>{c.paste}) << c.appClass;
        EXPECT_EQ(selection.selected, c.primary ? std::optional<QString>(QStringLiteral("from a note")) : std::nullopt)
            << c.appClass;
        step(Delivery::returnDelay);
        EXPECT_EQ(keys.posted, (QList<Chord>{c.paste, {XK_Return, 0}})) << c.appClass;
        EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::sent}) << c.appClass;
    }
}

TEST_F(DeliveryTest, PasteAndSendWaitsForADeepLinkToOpen)
{
    windows.active = terminal;
    deliver(SendDelivery::pasteAndSend, terminal.pid.value(), QUrl(QStringLiteral("codex://threads/t1")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("codex://threads/t1"))});
    step(Delivery::settle); // a deep link gets the longer settle
    EXPECT_TRUE(keys.posted.isEmpty());
    step(Delivery::settleAfterLink);
    EXPECT_EQ(keys.posted, QList<Chord>{(Chord{XK_Insert, kShift})});
    EXPECT_TRUE(outcomes.isEmpty());
    step(Delivery::returnDelay);
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::sent});
}

TEST_F(DeliveryTest, NoKeyWhereNoPasteIsKnownToBeSafe)
{
    struct Case {
        const char* name;
        platform::AppWindow front;
        std::function<void(DeliveryTest&)> arrange;
    };
    const Case cases[] = {
        {"a terminal whose bindings are not known", {4, 400, QStringLiteral("foot"), QStringLiteral("foot")}, {}},
        {"another program holds the keyboard", agent, [](DeliveryTest& t) { t.keys.grabbedElsewhere = true; }},
        {"the selection xterm pastes cannot be set", terminal,
         [](DeliveryTest& t) { t.pasteboard.contents.clear(); }},
    };
    for (const Case& c : cases) {
        DeliveryTest& t = *this;
        t.keys.posted.clear();
        t.outcomes.clear();
        t.keys.grabbedElsewhere = false;
        t.pasteboard.setText(QStringLiteral("from a note"));
        if (c.arrange)
            c.arrange(t);
        t.windows.active = c.front;
        t.deliver(SendDelivery::pasteAndSend, c.front.pid.value());
        t.step(Delivery::settle);
        t.step(Delivery::returnDelay);
        EXPECT_TRUE(t.keys.posted.isEmpty()) << c.name;
        EXPECT_EQ(t.outcomes, QList<DeliveryOutcome>{DeliveryOutcome::copied}) << c.name;
        EXPECT_EQ(t.delivery.running(), 0) << c.name;
    }
}

TEST_F(DeliveryTest, AKeyboardTakenBeforeReturnLeavesThePasteUnsent)
{
    fields.available = true;
    fields.focused = {agent.pid.value()};
    windows.active = agent;
    deliver(SendDelivery::pasteAndSend, agent.pid.value());
    step(Delivery::settle);
    keys.grabbedElsewhere = true; // a password prompt came up
    step(Delivery::returnDelay);
    EXPECT_EQ(keys.posted, QList<Chord>{(Chord{XK_v, kControl})});
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::pasted});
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
             t.fields.available = true;
             t.fields.focused = {agent.pid.value()};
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
