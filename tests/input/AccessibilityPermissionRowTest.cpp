#include "input/AccessibilityPermission.h"
#include "input/views/AccessibilityPermissionRow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

using namespace input;

namespace {

TEST(AccessibilityPermissionRow, SaysWhyInLinuxWordsAndChecksAgainOnlyWhenAsked)
{
    platform::KeyAccessState missing = platform::FixedKeyAccess::granted();
    missing.canPostKeys = false;
    platform::FixedKeyAccess access(missing);
    AccessibilityPermission permission(access);
    AccessibilityPermissionRow row(QStringLiteral("Capturing needs access to the keyboard."), QStringLiteral("Detail."),
                                   permission);
    EXPECT_EQ(row.titleLabel()->text(), QStringLiteral("Capturing needs access to the keyboard."));
    EXPECT_EQ(row.detailLabel()->text(), QStringLiteral("Detail."));
    EXPECT_EQ(row.reasonLabel()->text(),
              QStringLiteral("The X server has no XTEST extension, which Tallyvane uses to press copy and paste for you."));
    EXPECT_EQ(access.rechecks, 0); // nothing asks again by itself

    row.checkAgainButton()->click();
    EXPECT_EQ(access.rechecks, 1);

    // A display that changes and now has both: the row's container hides it, the reason goes.
    access.set(platform::FixedKeyAccess::granted());
    EXPECT_TRUE(permission.isTrusted());
    EXPECT_TRUE(row.reasonLabel()->text().isEmpty());

    platform::KeyAccessState wayland = platform::FixedKeyAccess::granted();
    wayland.canWatchKeys = false;
    wayland.insideWayland = true;
    access.set(wayland);
    EXPECT_FALSE(permission.isTrusted());
    EXPECT_TRUE(row.reasonLabel()->text().startsWith(QStringLiteral("This is an X server inside a Wayland session")));
}

} // namespace
