#include "input/AccessibilityPermission.h"
#include "inputviews/AccessibilityPermissionRow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>

using namespace input;

namespace {

TEST(AccessibilityPermissionRowTest, SaysWhyInLinuxWordsAndChecksAgainOnlyWhenAsked)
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

// The mark is drawn, not typed: a raised-hand glyph is missing from the fonts a stock
// Debian desktop has and showed as an empty box.
TEST(AccessibilityPermissionRowTest, TheMarkIsAnOrangeHandWhateverTheFonts)
{
    platform::FixedKeyAccess access;
    AccessibilityPermission permission(access);
    AccessibilityPermissionRow row(QStringLiteral("Title"), QStringLiteral("Detail."), permission);
    const auto* mark = row.findChild<QLabel*>(QStringLiteral("accessMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->text().isEmpty());
    const QImage image = mark->pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    int orange = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            orange += c.alpha() > 200 && c.red() > 200 && c.green() > 120 && c.green() < 170 && c.blue() < 40;
        }
    EXPECT_GT(orange, 0);
}

} // namespace
