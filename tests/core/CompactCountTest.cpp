#include "core/CompactCount.h"

#include <QLocale>

#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace {
class CompactCountsTest : public ::testing::TestWithParam<std::pair<qint64, const char*>> {};
} // namespace

TEST_P(CompactCountsTest, FormatWithOneDecimal)
{
    EXPECT_EQ(compactCount(GetParam().first), QString::fromLatin1(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(Table, CompactCountsTest,
                         ::testing::Values(std::pair<qint64, const char*>{0, "0"}, std::pair<qint64, const char*>{999, "999"},
                                           std::pair<qint64, const char*>{1'000, "1.0K"},
                                           std::pair<qint64, const char*>{1'500, "1.5K"},
                                           std::pair<qint64, const char*>{999'950, "1000.0K"},
                                           std::pair<qint64, const char*>{2'500'000, "2.5M"},
                                           std::pair<qint64, const char*>{1'000'000'000, "1.0B"},
                                           std::pair<qint64, const char*>{-1'500, "-1.5K"},
                                           std::pair<qint64, const char*>{-999, "-999"},
                                           std::pair<qint64, const char*>{std::numeric_limits<qint64>::max(), "9223372036.9B"}),
                         [](const ::testing::TestParamInfo<std::pair<qint64, const char*>>& info) {
                             return tv::test::caseName(std::to_string(info.param.first));
                         });

TEST(CompactCountTest, IgnoresTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(compactCount(1'500), QStringLiteral("1.5K"));
    QLocale::setDefault(saved);
}
