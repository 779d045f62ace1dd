#include "inputviews/SpacesSettingsSection.h"

#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "inputviews/AccessibilityPermissionRow.h"
#include "input/SpacesCoordinator.h"
#include "platform/Autostart.h"
#include "platform/Desktops.h"
#include "platform/Timers.h"
#include "platform/testing/FakeAutostart.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingDesktops.h"
#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>

using namespace input;

namespace {

// The first of the group's buttons that Tab reaches from a field put before `section`, or null.
QAbstractButton* firstSpacesSpeedStop(QWidget* section, QButtonGroup* group)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    layout->addWidget(before);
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
    section->setParent(nullptr);
    return reached;
}

class SpacesSettingsSectionTest : public ::testing::Test {
protected:
    SpacesSettingsSection& section()
    {
        if (!m_section)
            m_section = std::make_unique<SpacesSettingsSection>(preferences, permission, coordinator);
        return *m_section;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    platform::FakeAutostart autostart;
    Preferences preferences{*defaults, autostart};
    platform::FixedKeyAccess access;
    platform::ManualTimerSource timers;
    AccessibilityPermission permission{access};
    platform::RecordingDesktops desktops;
    QSNEngine engine{desktops, nullptr};
    SpacesCoordinator coordinator{engine, desktops, timers};
    std::unique_ptr<SpacesSettingsSection> m_section;
};

// Tab lands on the chosen speed, not the first, whichever is chosen.
TEST_F(SpacesSettingsSectionTest, TabStopsOnTheChosenSpeed)
{
    preferences.setSpacesEnabled(true);
    for (const int speed : {60, 2000, 50}) {
        preferences.setSpacesSpeed(speed);
        QAbstractButton* chosen = section().speedChoices()->checkedButton();
        ASSERT_NE(chosen, section().speedChoices()->buttons().first()) << speed;
        EXPECT_EQ(firstSpacesSpeedStop(&section(), section().speedChoices()), chosen) << speed;
    }
}

TEST_F(SpacesSettingsSectionTest, OffShowsOnlyTheToggleAndItsCaption)
{
    EXPECT_FALSE(section().enabledToggle()->isChecked());
    EXPECT_TRUE(section().options()->isHidden());
    EXPECT_TRUE(section().enabledCaption()->text().startsWith(QStringLiteral("Switch Spaces from the keyboard")));
}

TEST_F(SpacesSettingsSectionTest, TurningOnAsksForAccessOnlyWhenItIsMissing)
{
    section().enabledToggle()->click();
    EXPECT_TRUE(preferences.spacesEnabled());
    EXPECT_EQ(access.rechecks, 0);
    EXPECT_FALSE(section().options()->isHidden());
    EXPECT_TRUE(section().accessRow()->isHidden());
    EXPECT_TRUE(section().enabledCaption()->text().startsWith(QStringLiteral("Keyboard shortcuts and the touchpad")));

    section().enabledToggle()->click();
    access.set(platform::KeyAccessState{true, false, false, false});
    section().enabledToggle()->click();
    EXPECT_EQ(access.rechecks, 1);
    EXPECT_FALSE(section().accessRow()->isHidden());
    EXPECT_EQ(section().accessRow()->titleLabel()->text(), QStringLiteral("Switching Spaces needs access to the keyboard."));
    EXPECT_TRUE(section().statusLine()->isHidden());
}

TEST_F(SpacesSettingsSectionTest, StatusLineFollowsTheCoordinator)
{
    preferences.setSpacesEnabled(true);
    EXPECT_EQ(section().statusLine()->text(), QString::fromUtf8("Starting\xE2\x80\xA6"));

    desktops.available = false;
    coordinator.activate();
    EXPECT_EQ(section().statusLine()->text(),
              QStringLiteral("Spaces is unavailable right now. Check access to the keyboard; Tallyvane will retry. "
                             "Your other features remain available."));
    EXPECT_EQ(section().statusTone(), SpacesSettingsSection::Tone::secondary);

    desktops.available = true;
    desktops.current = 2;
    desktops.count = 5;
    timers.fire(SpacesCoordinator::kRetryInterval);
    EXPECT_EQ(section().statusLine()->text(), QStringLiteral("On Space 3 of 5."));
    EXPECT_EQ(section().statusTone(), SpacesSettingsSection::Tone::tertiary);
    coordinator.deactivate();
}

TEST_F(SpacesSettingsSectionTest, ControlsEditTheirPreferences)
{
    preferences.setSpacesEnabled(true);
    preferences.setSpacesSpeed(60);
    EXPECT_EQ(section().speedChoices()->checkedButton()->text(), QStringLiteral("Faster"));
    section().speedChoices()->button(int(SpacesSpeed::normal))->click();
    EXPECT_EQ(preferences.spacesSpeed(), 40);
    EXPECT_EQ(defaults->value(QStringLiteral("spaces.speed")).toDouble(), 40);

    section().swipeToggle()->click();
    EXPECT_TRUE(preferences.spacesSwipeOverride());
    section().announceToggle()->click();
    EXPECT_FALSE(preferences.announcesSpaceChanges());
    section().missionControlToggle()->click();
    EXPECT_FALSE(preferences.spacesOverlayDetection());

    // The number in the tray needs the tray alone.
    preferences.setAppPresence(AppPresence::Both);
    EXPECT_FALSE(section().menuBarNumberToggle()->isEnabled());
    EXPECT_FALSE(section().menuBarNumberHint()->isHidden());
    preferences.setAppPresence(AppPresence::MenuBar);
    EXPECT_TRUE(section().menuBarNumberToggle()->isEnabled());
    EXPECT_TRUE(section().menuBarNumberHint()->isHidden());
    section().menuBarNumberToggle()->click();
    EXPECT_TRUE(preferences.showsSpaceInMenuBar());
}

TEST_F(SpacesSettingsSectionTest, AnUnknownStoredSpeedShowsInstant)
{
    defaults->setValue(QStringLiteral("spaces.speed"), 123.0);
    Preferences stored(*defaults, autostart);
    stored.setSpacesEnabled(true);
    SpacesSettingsSection view(stored, permission, coordinator);
    EXPECT_EQ(view.speedChoices()->checkedButton()->text(), QStringLiteral("Instant"));
}

} // namespace
