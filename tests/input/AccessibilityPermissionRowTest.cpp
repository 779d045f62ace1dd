#include "input/AccessibilityPermission.h"
#include "input/views/AccessibilityPermissionRow.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

using namespace input;

namespace {

TEST(AccessibilityPermissionRow, ButtonsAskForAccessAndOpenTheSettingsPage)
{
    platform::ManualTimerSource timers;
    bool trusted = false;
    int prompts = 0, pages = 0;
    AccessibilityPermission permission([&] { return trusted; }, timers, [&] { ++prompts; }, [&] { ++pages; });
    AccessibilityPermissionRow row(QStringLiteral("Capturing needs Accessibility access."), QStringLiteral("Detail."),
                                   permission);
    EXPECT_EQ(row.titleLabel()->text(), QStringLiteral("Capturing needs Accessibility access."));
    EXPECT_EQ(row.detailLabel()->text(), QStringLiteral("Detail."));

    // The prompt runs and the fresh answer is read at once.
    trusted = true;
    row.allowButton()->click();
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(permission.isTrusted());
    EXPECT_TRUE(permission.isPolling());

    // The settings page opens; its answer arrives with a later tick, not at once.
    permission.stop();
    trusted = false;
    row.openSettingsButton()->click();
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(permission.isTrusted());
    EXPECT_EQ(permission.pollAttempt(), 0);
    EXPECT_TRUE(permission.isPolling());
}

} // namespace
