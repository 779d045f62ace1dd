#include "ui/Palette.h"

#include <gtest/gtest.h>

TEST(PaletteTest, ColoursAreOpaqueSrgb)
{
    EXPECT_EQ(Palette::green(), QColor(0, 255, 136));
    EXPECT_EQ(Palette::yellow(), QColor(242, 255, 0));
    EXPECT_EQ(Palette::orange(), QColor(255, 63, 0));
    EXPECT_EQ(Palette::grey45().rgb(), QColor(45, 45, 45).rgb());
    EXPECT_EQ(Palette::surfaceBlack(), QColor(Qt::black));
    EXPECT_EQ(Palette::rgb(1, 1, 1).alphaF(), 1.0f);
}
