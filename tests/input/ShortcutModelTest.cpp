#include "input/DoubleTapDetector.h"
#include "input/ShortcutBinding.h"
#include "input/InputPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace input;

namespace {

QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(KeyModifiersTest, NamesInFixedOrderAndMasks)
{
    const KeyModifiers all = KeyModifiers().with(KeyModifiers::Command).with(KeyModifiers::Shift)
                                 .with(KeyModifiers::Control).with(KeyModifiers::Option);
    EXPECT_EQ(all.names(), QStringLiteral("Ctrl+Alt+Shift+Super"));
    EXPECT_EQ(KeyModifiers().names(), QString());
    // A PC keyboard's words for the keys; the stored display key keeps its glyph.
    const auto backspace = KeyChord::fromKeyPress(51, KeyModifiers(KeyModifiers::Control), std::nullopt, QString());
    ASSERT_TRUE(backspace);
    EXPECT_EQ(backspace->displayKey, QStringLiteral("⌫"));
    EXPECT_EQ(backspace->text(), QStringLiteral("Ctrl+Backspace"));
    EXPECT_EQ(displayName(ModifierKey::leftOption), QStringLiteral("Left Alt"));
    EXPECT_EQ(displayName(ModifierKey::rightCommand), QStringLiteral("Right Super"));
    EXPECT_EQ(displayName(ModifierKey::leftControl), QStringLiteral("Left Ctrl"));
    const KeyModifiers three = KeyModifiers::fromCarbonMask(0x1900);
    EXPECT_EQ(three.carbonMask(), 0x1900u);
    EXPECT_FALSE(three.contains(KeyModifiers::Shift));
    // Ctrl 4 | Mod1 8 | Mod4 64; Lock 2 and Mod2 (NumLock) 16 are ignored.
    EXPECT_EQ(three.xMask(), 4u | 8u | 64u);
    EXPECT_EQ(KeyModifiers::fromXState(4 | 8 | 64 | 2 | 16), three);
}

TEST(ModifierKeyTest, TablesAndKeysyms)
{
    EXPECT_EQ(modifierKeyFromKeyCode(56), ModifierKey::leftShift);
    EXPECT_EQ(modifierKeyFromKeyCode(54), ModifierKey::rightCommand);
    EXPECT_EQ(modifierKeyFromKeyCode(57), std::nullopt);
    EXPECT_EQ(modifierKeyFromKeyCode(0), std::nullopt);
    EXPECT_EQ(modifierKeyFromKeysym(0xffe2), ModifierKey::rightShift); // Shift_R
    EXPECT_EQ(modifierKeyFromKeysym(0xffe5), std::nullopt);           // Caps_Lock
    EXPECT_EQ(modifierKeyFromKeysym(0), std::nullopt);
    EXPECT_EQ(modifierBit(ModifierKey::function), KeyModifiers());
    EXPECT_EQ(displayName(ModifierKey::function), QStringLiteral("Fn"));
    for (const ModifierKey key : kAllModifierKeys)
        EXPECT_EQ(modifierKeyFromRawValue(rawValue(key)), key);
}

TEST(KeyChordTest, BuiltInChords)
{
    EXPECT_EQ(KeyChord::spaceNumber(10).keyCode, 29u);
    EXPECT_EQ(KeyChord::spaceNumber(10).displayKey, QStringLiteral("0"));
    EXPECT_EQ(KeyChord::spaceNumber(5).keyCode, 23u);
    EXPECT_EQ(KeyChord::arrow(KeyChord::Arrow::Left).keyEquivalent, QString(QChar(0xF702)));
    EXPECT_EQ(KeyChord::arrow(KeyChord::Arrow::Down).keyCode, 125u);
    EXPECT_EQ(KeyChord::namedKey(111)->first, QStringLiteral("F12"));
    EXPECT_EQ(KeyChord::namedKey(111)->second, QString(QChar(0xF70F)));
    EXPECT_FALSE(KeyChord::namedKey(53)); // Escape
    // Stored codes translate to X keysyms at the edge.
    EXPECT_EQ(keysymForKeyCode(69), 0xffabu);  // KP_Add
    EXPECT_EQ(keysymForKeyCode(123), 0xff51u); // Left
    EXPECT_EQ(keysymForKeyCode(23), uint32_t('5'));
}

TEST(KeyChordTest, FromKeyPress)
{
    const auto f5 = KeyChord::fromX(0xffc2, 64); // F5 with Super
    ASSERT_TRUE(f5);
    EXPECT_EQ(*f5, (KeyChord{96, 0x100, QStringLiteral("F5"), QString(QChar(0xF708))}));
    const auto a = KeyChord::fromX('a', 4 | 8); // a with Ctrl+Alt
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (KeyChord{0, 0x1800, QStringLiteral("A"), QStringLiteral("a")}));
    const auto left = KeyChord::fromX(0xff51, 4 | 8 | 64);
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, KeyChord::arrow(KeyChord::Arrow::Left));
    EXPECT_FALSE(KeyChord::fromX(0xffe5, 0)); // Caps Lock types nothing
    EXPECT_FALSE(KeyChord::fromX(0x1008ff13, 0)); // a media key outside the table
    EXPECT_FALSE(KeyChord::fromKeyPress(0, {}, std::nullopt, QString()));
}

TEST(ShortcutCommandTest, TitlesFeaturesAndDefaults)
{
    EXPECT_EQ(allShortcutCommands().size(), 15);
    const auto spaces = commands(ShortcutFeature::spaces);
    ASSERT_EQ(spaces.size(), 13);
    EXPECT_EQ(spaces.front(), ShortcutCommand::spaceLeft);
    EXPECT_EQ(spaces.back(), ShortcutCommand::lastSpace);
    EXPECT_EQ(title(ShortcutCommand::space10), QStringLiteral("Switch to Space 10"));
    EXPECT_EQ(commandForSpaceNumber(10), ShortcutCommand::space10);
    EXPECT_EQ(commandForSpaceNumber(11), std::nullopt);
    EXPECT_EQ(defaultBinding(ShortcutCommand::capture).title(), QStringLiteral("Left Shift + Left Shift"));
    EXPECT_EQ(defaultBinding(ShortcutCommand::lastSpace).title(), QStringLiteral("Ctrl+Alt+Super+↩"));
    EXPECT_EQ(defaultBinding(ShortcutCommand::lastSpace).chord.keyCode, 36u); // Return
    EXPECT_EQ(ShortcutBinding::off().title(), QStringLiteral("Off"));
    EXPECT_EQ(ShortcutBinding::makeDoubleTap(ModifierKey::rightOption, KeyModifiers(KeyModifiers::Command)).title(),
              QStringLiteral("Super + Right Alt + Right Alt"));
    for (const ShortcutCommand command : allShortcutCommands()) {
        EXPECT_FALSE(defaultBinding(command).isOff());
        EXPECT_EQ(shortcutCommandFromRawValue(rawValue(command)), command);
    }
}

TEST(ShortcutBindingTest, JsonRoundTripAndHolding)
{
    const auto plain = ShortcutBinding::makeDoubleTap(ModifierKey::leftShift);
    EXPECT_FALSE(plain.toJson().contains(QStringLiteral("holding")));
    EXPECT_EQ(ShortcutBinding::fromJson(plain.toJson()), plain);
    const auto held = ShortcutBinding::makeDoubleTap(ModifierKey::rightOption, KeyModifiers(KeyModifiers::Command));
    EXPECT_EQ(held.toJson().value(QStringLiteral("holding")).toInt(), 8);
    EXPECT_EQ(ShortcutBinding::fromJson(held.toJson()), held);
    const auto chord = defaultBinding(ShortcutCommand::spaceLeft);
    EXPECT_EQ(ShortcutBinding::fromJson(chord.toJson()), chord);
}

TEST(ShortcutBindingTest, JsonReadingRules)
{
    struct Case {
        const char* json;
        std::optional<ShortcutBinding> expected;
    };
    const Case cases[] = {
        {R"({"kind":"off","chord":{"keyCode":1}})", ShortcutBinding::off()},
        {R"({"kind":"sometimes"})", std::nullopt},
        {R"({"chord":{}})", std::nullopt},
        {R"({"kind":"chord"})", std::nullopt},
        {R"({"kind":"chord","chord":{"keyCode":18,"modifiers":6400,"displayKey":"1"}})", std::nullopt},
        {R"({"kind":"chord","chord":{"keyCode":18,"modifiers":6400,"displayKey":"1","keyEquivalent":"1","x":0}})",
         ShortcutBinding::makeChord(KeyChord::spaceNumber(1))},
        {R"({"kind":"doubleTap"})", std::nullopt},
        {R"({"kind":"doubleTap","key":"capsLock"})", std::nullopt},
        {R"({"kind":"doubleTap","key":"function","key2":1})", ShortcutBinding::makeDoubleTap(ModifierKey::function)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutBinding::fromJson(parse(c.json)), c.expected) << c.json;
}

TEST(DoubleTapDetectorTest, Timing)
{
    struct Event {
        bool down;
        double at;
        bool fires;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"second press exactly at the window", {{true, 10.0, false}, {false, 10.125, false}, {true, 10.25, true}}},
        {"too late starts a new pair",
         {{true, 10.0, false}, {false, 10.1, false}, {true, 10.5, false}, {false, 10.6, false}, {true, 10.7, true}}},
        {"held key is one edge", {{true, 10.0, false}, {true, 10.1, false}, {true, 10.2, false}}},
        {"time going backwards resets",
         {{true, 10.0, false}, {false, 10.1, false}, {true, 9.9, false}, {true, 10.0, false}}},
        {"not finite resets", {{true, 10.0, false}, {false, 10.1, false}, {true, nan, false}, {true, 10.2, false}}},
        {"three quick presses fire once",
         {{true, 1.0, false}, {false, 1.05, false}, {true, 1.1, true}, {false, 1.15, false}, {true, 1.2, false}}},
    };
    for (const Case& c : cases) {
        DoubleTapDetector detector(0.25);
        for (const Event& e : c.events)
            EXPECT_EQ(detector.registerPress(e.down, e.at), e.fires) << c.name << " at " << e.at;
    }
}

} // namespace
