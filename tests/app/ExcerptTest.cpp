#include "app/Excerpt.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

struct ExcerptCase {
    const char16_t* text;
    int limit;
    std::optional<QString> expected;
};

void PrintTo(const ExcerptCase& c, std::ostream* os)
{
    *os << '"' << QString::fromUtf16(c.text).toUtf8().toPercentEncoding(" ").constData() << "\" within " << c.limit;
}

class ExcerptTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(ExcerptTest, TakesTheFirstLineThatHoldsAnyCharacter)
{
    const ExcerptCase& c = GetParam();
    EXPECT_EQ(excerpt(QString::fromUtf16(c.text), c.limit), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExcerptTest, ::testing::Values(
    ExcerptCase{u"\n\n  hello world  \nmore", 40, QStringLiteral("hello world")},
    ExcerptCase{u"abcdef", 4, QString::fromUtf16(u"abc\u2026")},
    ExcerptCase{u"abcd", 4, QStringLiteral("abcd")},
    ExcerptCase{u"", 10, std::nullopt},
    ExcerptCase{u"   ", 10, std::nullopt},
    ExcerptCase{u"  \t \nwords later", 10, std::nullopt},
    ExcerptCase{u"\r\n\u2028tab\tinside\t", 20, QStringLiteral("tab\tinside")},
    ExcerptCase{u"\U0001F600\U0001F600\U0001F600", 2, QString::fromUtf16(u"\U0001F600\u2026")}),
    [](const ::testing::TestParamInfo<ExcerptCase>& info) {
        return tv::test::caseName(QString::fromUtf16(info.param.text).toStdString() + " in " + std::to_string(info.param.limit));
    });
