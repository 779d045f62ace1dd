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
#include "support/PlatformPrinters.h"
#include "input/InputPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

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

    void deliver(SendDelivery mode, qint32 pid, std::optional<QUrl> link = std::nullopt, quint64 window = 0)
    {
        delivery.deliverToApp(mode, pid, window, link, [this](DeliveryOutcome o) { outcomes.append(o); });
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

// A terminal that asks the person before it passes a text on (urxvt's confirm-paste prompt,
// Xfce Terminal's unsafe-paste dialog) gets the paste and no Return: a Return would answer
// its question. A window of the terminal that comes up after the paste stops Return too.
TEST_F(DeliveryTest, NoReturnIntoATerminalsOwnQuestion)
{
    struct Case {
        const char* name;
        platform::AppWindow front;
        QString text;
        SendDelivery mode;
        bool dialogAfterThePaste;
        QList<Chord> posted;
        DeliveryOutcome outcome;
    };
    const platform::AppWindow urxvt{5, 500, QStringLiteral("URxvt"), QStringLiteral("urxvt")};
    const platform::AppWindow xfce{6, 600, QStringLiteral("Xfce4-terminal"), QStringLiteral("xfce4-terminal")};
    const platform::AppWindow konsole{7, 700, QStringLiteral("konsole"), QStringLiteral("konsole")};
    const platform::AppWindow tilix{8, 800, QStringLiteral("Tilix"), QStringLiteral("tilix")};
    const QString huge(8001, QLatin1Char('x'));
    const Chord shiftInsert{XK_Insert, kShift};
    const Chord ctrlShiftV{XK_v, kControl | kShift};
    const Chord enter{XK_Return, 0};
    const Case cases[] = {
        {"urxvt, lines", urxvt, "one\ntwo\nthree", SendDelivery::pasteAndSend, false, {shiftInsert}, DeliveryOutcome::held},
        {"urxvt, a tab", urxvt, "one\ttwo", SendDelivery::pasteAndSend, false, {shiftInsert}, DeliveryOutcome::held},
        {"urxvt, paste only", urxvt, "one\ntwo", SendDelivery::paste, false, {shiftInsert}, DeliveryOutcome::held},
        {"urxvt, one line", urxvt, "one line", SendDelivery::pasteAndSend, false, {shiftInsert, enter}, DeliveryOutcome::sent},
        {"Xfce, lines", xfce, "one\ntwo", SendDelivery::pasteAndSend, false, {ctrlShiftV}, DeliveryOutcome::held},
        {"Xfce, a tab", xfce, "one\ttwo", SendDelivery::pasteAndSend, false, {ctrlShiftV, enter}, DeliveryOutcome::sent},
        {"Konsole, lines", konsole, "one\ntwo", SendDelivery::pasteAndSend, false, {ctrlShiftV, enter}, DeliveryOutcome::sent},
        {"Konsole, an escape", konsole, "one\x1b[Atwo", SendDelivery::pasteAndSend, false, {ctrlShiftV}, DeliveryOutcome::held},
        {"Konsole, 8001 characters", konsole, huge, SendDelivery::pasteAndSend, false, {ctrlShiftV}, DeliveryOutcome::held},
        {"Konsole, 8000 characters", konsole, huge.left(8000), SendDelivery::pasteAndSend, false, {ctrlShiftV, enter},
         DeliveryOutcome::sent},
        {"Tilix, sudo and a line", tilix, "sudo make\nls", SendDelivery::pasteAndSend, false, {ctrlShiftV},
         DeliveryOutcome::held},
        {"Tilix, sudo alone", tilix, "sudo make", SendDelivery::pasteAndSend, false, {ctrlShiftV, enter},
         DeliveryOutcome::sent},
        {"Tilix, lines", tilix, "make\nls", SendDelivery::pasteAndSend, false, {ctrlShiftV, enter}, DeliveryOutcome::sent},
        {"xterm, lines", terminal, "one\ntwo\nthree", SendDelivery::pasteAndSend, false, {shiftInsert, enter},
         DeliveryOutcome::sent},
        {"xterm, paste only", terminal, "one\ntwo", SendDelivery::paste, false, {shiftInsert}, DeliveryOutcome::pasted},
        {"a dialog after the paste", terminal, "one line", SendDelivery::pasteAndSend, true, {shiftInsert},
         DeliveryOutcome::held},
        {"a dialog after the paste, paste only", terminal, "one line", SendDelivery::paste, true, {shiftInsert},
         DeliveryOutcome::held},
    };
    for (const Case& c : cases) {
        keys.posted.clear();
        outcomes.clear();
        pasteboard.setText(c.text);
        windows.active = c.front;
        deliver(c.mode, c.front.pid.value());
        step(Delivery::settle);
        if (c.dialogAfterThePaste)
            windows.active = platform::AppWindow{c.front.window + 100, c.front.pid, c.front.appClass, c.front.appInstance};
        step(Delivery::returnDelay);
        EXPECT_EQ(keys.posted, c.posted) << c.name;
        EXPECT_EQ(outcomes, QList<DeliveryOutcome>{c.outcome}) << c.name;
        EXPECT_EQ(delivery.running(), 0) << c.name;
    }
}

// Where requests for our selections are seen, Return waits until the terminal has asked for
// the text: before that it would reach the program first. One that never asks took nothing.
TEST_F(DeliveryTest, ReturnWaitsUntilTheTerminalHasTakenTheText)
{
    const platform::AppWindow kitty{9, 900, QStringLiteral("kitty"), QStringLiteral("kitty")};
    const Chord ctrlShiftV{XK_v, kControl | kShift};
    pasteboard.handedOut = 4;
    windows.active = kitty;
    deliver(SendDelivery::pasteAndSend, 900);
    step(Delivery::settle);
    step(Delivery::returnDelay);
    step(Delivery::frontCheck, 3);
    EXPECT_EQ(keys.posted, QList<Chord>{ctrlShiftV});
    EXPECT_TRUE(outcomes.isEmpty());
    pasteboard.handedOut = 5; // kitty asked for it
    step(Delivery::frontCheck);
    EXPECT_EQ(keys.posted, (QList<Chord>{ctrlShiftV, {XK_Return, 0}}));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::sent});
    // Only kitty's own asking counts, not a clipboard manager's reading.
    EXPECT_FALSE(pasteboard.handedOutAsked.isEmpty());
    EXPECT_TRUE(std::all_of(pasteboard.handedOutAsked.cbegin(), pasteboard.handedOutAsked.cend(),
                            [](quint64 to) { return to == 9; }));

    keys.posted.clear();
    outcomes.clear();
    selection.handedOut = 2; // xterm pastes PRIMARY, and never asks for it
    windows.active = terminal;
    deliver(SendDelivery::pasteAndSend, terminal.pid.value());
    step(Delivery::settle);
    step(Delivery::returnDelay);
    step(Delivery::frontCheck, int(Delivery::pasteTaken / Delivery::frontCheck));
    EXPECT_EQ(keys.posted, QList<Chord>{(Chord{XK_Insert, kShift})});
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::copied});
    EXPECT_EQ(delivery.running(), 0);
}

// Asking is not reading: a busy terminal handles the Return it was sent before it reads the
// answer to its question, and the program gets the Return before the text. Where the reading
// is seen, Return waits for it, within the same time; read too late, no Return is pressed.
TEST_F(DeliveryTest, ReturnWaitsUntilTheTerminalHasReadTheText)
{
    const platform::AppWindow kitty{9, 900, QStringLiteral("kitty"), QStringLiteral("kitty")};
    const Chord ctrlShiftV{XK_v, kControl | kShift};
    const auto pasteAndAsk = [&] {
        keys.posted.clear();
        outcomes.clear();
        pasteboard.handedOut = 4;
        pasteboard.taken = 3;
        windows.active = kitty;
        deliver(SendDelivery::pasteAndSend, 900);
        step(Delivery::settle);
        step(Delivery::returnDelay);
        pasteboard.handedOut = 5; // kitty asked for it
        step(Delivery::frontCheck, 3);
    };

    pasteAndAsk();
    EXPECT_EQ(keys.posted, QList<Chord>{ctrlShiftV});
    EXPECT_TRUE(outcomes.isEmpty());
    pasteboard.taken = 4; // and read it
    step(Delivery::frontCheck);
    EXPECT_EQ(keys.posted, (QList<Chord>{ctrlShiftV, {XK_Return, 0}}));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::sent});
    EXPECT_TRUE(std::all_of(pasteboard.takenAsked.cbegin(), pasteboard.takenAsked.cend(),
                            [](quint64 by) { return by == 9; }));

    pasteAndAsk();
    step(Delivery::frontCheck, int(Delivery::pasteTaken / Delivery::frontCheck));
    EXPECT_EQ(keys.posted, QList<Chord>{ctrlShiftV});
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::pasted});
    EXPECT_EQ(delivery.running(), 0);
}

// A delivery to one window of an application (a session's own terminal window) posts no key
// while another window of the same process is in front, and ends as not in front.
TEST_F(DeliveryTest, NoKeyGoesToAnotherWindowOfTheSameProcess)
{
    const platform::AppWindow chosen{41, 900, QStringLiteral("Gnome-terminal"), QStringLiteral("gnome-terminal-server")};
    platform::AppWindow other = chosen;
    other.window = 42;
    windows.active = other;
    deliver(SendDelivery::pasteAndSend, 900, std::nullopt, 41);
    step(Delivery::frontCheck, int(Delivery::frontWait / Delivery::frontCheck) + 1);
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::notInFront});

    // In front at first, then the other window comes up during the settle: still no key.
    outcomes.clear();
    windows.active = chosen;
    deliver(SendDelivery::pasteAndSend, 900, std::nullopt, 41);
    windows.active = other;
    step(Delivery::settle);
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::notInFront});
    EXPECT_EQ(delivery.running(), 0);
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

TEST(SendDeliveryTest, RawValues)
{
    for (const SendDelivery d : allSendDeliveries())
        EXPECT_EQ(sendDeliveryFromRawValue(rawValue(d)), d);
    EXPECT_FALSE(sendDeliveryFromRawValue(QStringLiteral("Paste")));
}

} // namespace
