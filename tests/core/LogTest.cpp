#include "core/Log.h"

#include <gtest/gtest.h>

TEST(LogTest, CategoriesLiveUnderTheAppSubsystem)
{
    EXPECT_STREQ(Log::usage().categoryName(), "com.orvale.tallyvane.usage");
    EXPECT_STREQ(Log::capture().categoryName(), "com.orvale.tallyvane.capture");
}
