#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "inputviews/AccessibilityPermissionRow.h"
#include "inputviews/CaptureSettingsSection.h"
#include "platform/Autostart.h"
#include "platform/Timers.h"
#include "platform/testing/FakeAutostart.h"
#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

using namespace input;

namespace {

TEST(CaptureSettingsSectionTest, FollowsThePreferencesAndAsksForAccessWhenSwitchedOn)
{
    QTemporaryDir dir;
    auto defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    platform::FakeAutostart autostart;
    Preferences preferences(*defaults, autostart);
    preferences.setCaptureEnabled(false);
    platform::KeyAccessState missing;
    missing.hasDisplay = true;
    platform::FixedKeyAccess access(missing);
    AccessibilityPermission permission(access);
    CaptureSettingsSection section(preferences, permission);
    section.show();

    EXPECT_FALSE(section.enabledSwitch()->isChecked());
    EXPECT_TRUE(section.caption()->text().startsWith(QStringLiteral("Select text anywhere, tap a key twice")));
    EXPECT_FALSE(section.details()->isVisible());
    EXPECT_EQ(access.rechecks, 0); // showing it asks nothing

    section.enabledSwitch()->click();
    EXPECT_TRUE(preferences.captureEnabled());
    EXPECT_EQ(access.rechecks, 1);
    EXPECT_TRUE(section.caption()->text().startsWith(QStringLiteral("Select text anywhere and tap Left Shift twice.")));
    EXPECT_TRUE(section.details()->isVisible());
    EXPECT_TRUE(section.permissionRow()->isVisible());
    EXPECT_EQ(section.permissionRow()->titleLabel()->text(), QStringLiteral("Capturing needs access to the keyboard."));

    access.set(platform::FixedKeyAccess::granted());
    EXPECT_FALSE(section.permissionRow()->isVisible());
    section.enabledSwitch()->click();
    section.enabledSwitch()->click();
    EXPECT_EQ(access.rechecks, 1); // trusted: switching on again asks nothing

    // Pickers list every sound in order and write the raw value.
    ASSERT_EQ(section.captureSoundPicker()->count(), 6);
    EXPECT_EQ(section.captureSoundPicker()->itemText(1), QStringLiteral("Tink"));
    section.captureSoundPicker()->setCurrentIndex(3);
    EXPECT_EQ(preferences.captureSound(), QStringLiteral("bottle"));
    preferences.setNewNoteSound(QStringLiteral("morse"));
    EXPECT_EQ(section.newNoteSoundPicker()->currentText(), QStringLiteral("Morse"));
    section.fallbackSwitch()->click();
    EXPECT_EQ(preferences.captureClipboardFallback(), section.fallbackSwitch()->isChecked());
}

} // namespace
