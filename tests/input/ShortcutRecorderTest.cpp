#include "input/AccessibilityPermission.h"
#include "inputviews/ShortcutRecorderField.h"
#include "input/ShortcutRecording.h"
#include "input/ShortcutService.h"
#include "inputviews/ShortcutsSettingsSection.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "ModifierMasks.h"
#include "input/InputPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace input;
using Outcome = ShortcutRecording::Outcome;

namespace {

constexpr unsigned int kAll3 = kControl | kAlt | kSuper;

TEST(ShortcutRecordingTest, KeyDowns)
{
    struct Case {
        const char* name;
        std::uint32_t keysym;
        unsigned int state;
        Outcome expected;
    };
    const Case cases[] = {
        {"letter alone", 'a', 0, Outcome::rejected()},
        {"shift and a letter", 'a', kShift, Outcome::rejected()},
        {"three modifiers and a letter", 'a', kAll3,
         Outcome::recorded(ShortcutBinding::makeChord({0, 0x1900, QStringLiteral("A"), QStringLiteral("a")}))},
        {"backspace with super", 0xff08, kSuper, Outcome::cleared()},
        {"backspace alone", 0xff08, 0, Outcome::cleared()},
        {"delete alone", 0xffff, 0, Outcome::cleared()},
        {"delete with shift is a key like any", 0xffff, kShift, Outcome::rejected()},
        {"escape with super", 0xff1b, kSuper, Outcome::cancelled()},
        {"a key outside the table", 0x1008ff13, kAll3, Outcome::rejected()},
    };
    for (const Case& c : cases) {
        ShortcutRecording recording;
        EXPECT_EQ(recording.handleKeyDown(c.keysym, c.state), c.expected) << c.name;
    }
}

TEST(ShortcutRecordingTest, ModifierTaps)
{
    const KeyModifiers shift(KeyModifiers::Shift);
    const KeyModifiers command(KeyModifiers::Command);
    {
        ShortcutRecording r(0.4);
        EXPECT_FALSE(r.handleFlagsChanged(ModifierKey::leftShift, true, shift, 1.0));
        EXPECT_FALSE(r.handleFlagsChanged(ModifierKey::leftShift, false, {}, 1.1));
        EXPECT_EQ(r.handleFlagsChanged(ModifierKey::leftShift, true, shift, 1.2),
                  Outcome::recorded(ShortcutBinding::makeDoubleTap(ModifierKey::leftShift)));
    }
    {
        ShortcutRecording r(0.4); // the other Shift between clears the pending tap
        r.handleFlagsChanged(ModifierKey::leftShift, true, shift, 1.0);
        r.handleFlagsChanged(ModifierKey::leftShift, false, {}, 1.05);
        r.handleFlagsChanged(ModifierKey::rightShift, true, shift, 1.1);
        r.handleFlagsChanged(ModifierKey::rightShift, false, {}, 1.15);
        EXPECT_FALSE(r.handleFlagsChanged(ModifierKey::leftShift, true, shift, 1.2));
    }
    {
        ShortcutRecording r(0.4); // a letter between forgets the first tap
        r.handleFlagsChanged(ModifierKey::leftShift, true, shift, 1.0);
        r.handleFlagsChanged(ModifierKey::leftShift, false, {}, 1.05);
        r.handleKeyDown('a', 0);
        EXPECT_FALSE(r.handleFlagsChanged(ModifierKey::leftShift, true, shift, 1.2));
    }
    {
        ShortcutRecording r(0.4); // Right Option twice while holding Command
        r.handleFlagsChanged(ModifierKey::leftCommand, true, command, 1.0);
        r.handleFlagsChanged(ModifierKey::rightOption, true, command.with(KeyModifiers::Option), 1.1);
        r.handleFlagsChanged(ModifierKey::rightOption, false, command, 1.15);
        EXPECT_EQ(r.handleFlagsChanged(ModifierKey::rightOption, true, command.with(KeyModifiers::Option), 1.2),
                  Outcome::recorded(ShortcutBinding::makeDoubleTap(ModifierKey::rightOption, command)));
    }
}

namespace {

// The first of the group's buttons that Tab reaches from a field put before `section`, or null.
QAbstractButton* firstSpeedStop(QWidget* section, QButtonGroup* group)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    layout->addWidget(before);
    QWidget* parent = section->parentWidget();
    layout->addWidget(section);
    window.show();
    window.activateWindow();
    QAbstractButton* reached = nullptr;
    if (QTest::qWaitForWindowActive(&window, 20000)) {
        before->setFocus(Qt::OtherFocusReason);
        for (int step = 0; step < 200 && !reached; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            if (button && group->buttons().contains(button))
                reached = button;
            if (QApplication::focusWidget() == before)
                break;
        }
    }
    section->setParent(parent);
    return reached;
}
} // namespace

class ShortcutWidgetsTest : public ::testing::Test {
protected:
    ShortcutWidgetsTest()
        : m_defaults(openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json"))))
        , store(*m_defaults)
        , permission([this] { return trusted; })
        , service(store, permission, *services.hotKeys, *services.keyTap)
    {
    }

    static void press(ShortcutRecorderField& field, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        field.handleKeyEvent(&event);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_defaults;
    platform::TestServices services;
    bool trusted = true;
    ShortcutStore store;
    AccessibilityPermission permission;
    ShortcutService service;
};

constexpr Qt::KeyboardModifiers kThree = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

TEST_F(ShortcutWidgetsTest, RecorderFieldSavesSuspendsAndRefuses)
{
    service.setActiveFeatures({ShortcutFeature::spaces});
    service.start();
    ShortcutRecorderField field(ShortcutCommand::spaceRight, store, service);
    int beeps = 0;
    field.setBeep([&] { ++beeps; });
    EXPECT_EQ(field.text(), QStringLiteral("Ctrl+Alt+Super+→"));

    field.click();
    EXPECT_EQ(field.text(), QStringLiteral("Press keys…"));
    EXPECT_TRUE(service.isSuspended());
    EXPECT_TRUE(services.hotKeys->registrations.empty());
    press(field, Qt::Key_A);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(field.isRecording());
    press(field, Qt::Key_A, kThree);
    EXPECT_FALSE(field.isRecording());
    EXPECT_FALSE(service.isSuspended());
    EXPECT_EQ(services.hotKeys->registrations.size(), 13u);
    EXPECT_EQ(field.text(), QStringLiteral("Ctrl+Alt+Super+A"));
    EXPECT_EQ(ShortcutStore(*m_defaults).binding(ShortcutCommand::spaceRight).title(), QStringLiteral("Ctrl+Alt+Super+A"));

    // Recording the default back removes the override.
    field.click();
    press(field, Qt::Key_Right, kThree);
    EXPECT_TRUE(store.usesDefault(ShortcutCommand::spaceRight));

    // Another command's chord: a beep, a message, nothing stored.
    QString conflict;
    QObject::connect(&field, &ShortcutRecorderField::conflictChanged, [&](const QString& m) { conflict = m; });
    field.click();
    press(field, Qt::Key_Left, kThree);
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(field.isRecording());
    EXPECT_EQ(conflict, QStringLiteral("Ctrl+Alt+Super+← is already used by Switch to the Space on the left."));
    EXPECT_TRUE(store.usesDefault(ShortcutCommand::spaceRight));
    field.click(); // a new recording clears it
    EXPECT_TRUE(conflict.isEmpty());

    press(field, Qt::Key_Escape, Qt::MetaModifier);
    EXPECT_FALSE(field.isRecording());
    EXPECT_TRUE(store.usesDefault(ShortcutCommand::spaceRight));
    field.click();
    press(field, Qt::Key_Backspace);
    EXPECT_EQ(store.binding(ShortcutCommand::spaceRight), ShortcutBinding::off());
    EXPECT_EQ(field.text(), QStringLiteral("Off"));
}

TEST_F(ShortcutWidgetsTest, SpacesSection)
{
    ShortcutsSettingsSection section(store, service, permission, {ShortcutFeature::spaces});
    EXPECT_EQ(section.rows().size(), 13);
    EXPECT_EQ(section.numberedGroupToggle()->text(), QStringLiteral("Switch to Space 1 to 10"));
    EXPECT_TRUE(section.numberedGroup()->isHidden());
    EXPECT_TRUE(section.doubleTapBlock()->isHidden());
    EXPECT_FALSE(section.restoreDefaultsButton()->isEnabled());

    const auto& row = section.rows()[ShortcutCommand::lastSpace];
    row.enabled->setChecked(false);
    EXPECT_FALSE(store.isEnabled(ShortcutCommand::lastSpace));
    EXPECT_FALSE(row.field->isEnabled());
    EXPECT_EQ(row.enabled->toolTip(), QStringLiteral("Switch on to use this key again."));
    EXPECT_TRUE(section.restoreDefaultsButton()->isEnabled());

    store.setOverride(ShortcutCommand::spaceLeft, defaultBinding(ShortcutCommand::spaceLeft));
    EXPECT_FALSE(section.rows()[ShortcutCommand::spaceLeft].backToDefault->isHidden());
    EXPECT_EQ(section.rows()[ShortcutCommand::spaceLeft].backToDefault->toolTip(), QStringLiteral("Back to Ctrl+Alt+Super+←"));
    section.restoreDefaultsButton()->click();
    EXPECT_FALSE(section.restoreDefaultsButton()->isEnabled());
    EXPECT_TRUE(section.rows()[ShortcutCommand::spaceLeft].backToDefault->isHidden());
    EXPECT_TRUE(row.field->isEnabled());
}

// Tab lands on the chosen double-tap speed, not the first, whichever is chosen.
TEST_F(ShortcutWidgetsTest, TabStopsOnTheChosenDoubleTapSpeed)
{
    ShortcutsSettingsSection section(store, service, permission, {ShortcutFeature::capture});
    ASSERT_EQ(section.speedChoices()->checkedButton()->text(), QStringLiteral("Normal"));
    EXPECT_EQ(firstSpeedStop(&section, section.speedChoices()), section.speedChoices()->checkedButton());
    store.setDoubleTapWindow(0.55);
    ASSERT_EQ(section.speedChoices()->checkedButton()->text(), QStringLiteral("Relaxed"));
    EXPECT_EQ(firstSpeedStop(&section, section.speedChoices()), section.speedChoices()->checkedButton());
}

TEST_F(ShortcutWidgetsTest, DoubleTapBlockAndAccessNotice)
{
    service.setActiveFeatures({ShortcutFeature::capture, ShortcutFeature::workspace});
    service.start();
    ShortcutsSettingsSection section(store, service, permission, {ShortcutFeature::capture, ShortcutFeature::workspace});
    EXPECT_FALSE(section.doubleTapBlock()->isHidden());
    EXPECT_TRUE(section.accessNotice()->isHidden());
    EXPECT_EQ(section.speedChoices()->checkedId(), 1); // Normal

    section.speedChoices()->button(0)->click(); // Quick
    EXPECT_EQ(m_defaults->value(QStringLiteral("shortcuts.doubleTapWindow")).toDouble(), 0.25);
    EXPECT_EQ(service.detectors()[ShortcutCommand::capture].window, 0.25);

    trusted = false;
    permission.refresh();
    EXPECT_FALSE(section.accessNotice()->isHidden());
    EXPECT_EQ(section.accessButton()->text(), QStringLiteral("Check again"));

    // Never while a shortcut is being recorded.
    service.setSuspended(true);
    EXPECT_TRUE(section.accessNotice()->isHidden());
    service.setSuspended(false);
    EXPECT_FALSE(section.accessNotice()->isHidden());

    // Only a disabled command holds a double tap: the block stays.
    store.setEnabled(false, ShortcutCommand::capture);
    store.setOverride(ShortcutCommand::toggleWorkspace, ShortcutBinding::off());
    EXPECT_FALSE(section.doubleTapBlock()->isHidden());
}

} // namespace
