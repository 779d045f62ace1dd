#include "catalogreaders/CatalogText.h"
#include "catalog/ProjectCatalog.h"

#include "support/TempHome.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct DateCase {
    const char* text;
    std::optional<qint64> msSinceEpoch; // none: refused
};

void PrintTo(const DateCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class ParseDatesTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseDatesTest, AcceptsOnlyInternetDateTimes)
{
    const auto date = parseISO8601Date(QString::fromUtf8(GetParam().text));
    if (!GetParam().msSinceEpoch) {
        EXPECT_FALSE(date.has_value()) << GetParam().text;
        return;
    }
    ASSERT_TRUE(date.has_value()) << GetParam().text;
    EXPECT_EQ(date->toMSecsSinceEpoch(), *GetParam().msSinceEpoch) << GetParam().text;
    EXPECT_EQ(date->timeSpec(), Qt::UTC);
}

constexpr qint64 base = 1'772'356'500'000; // 2026-03-01T09:15:00Z

INSTANTIATE_TEST_SUITE_P(
    Table, ParseDatesTest,
    ::testing::Values(DateCase{"2026-03-01T09:15:00Z", base}, DateCase{"2026-03-01T09:15:00.250Z", base + 250},
                      DateCase{"2026-03-01T09:15:00.1Z", base + 100},
                      DateCase{"2026-03-01T09:15:00.123456Z", base + 123},
                      DateCase{"2026-03-01T11:15:00+02:00", base}, DateCase{"2026-03-01T04:45:00.5-04:30", base + 500},
                      DateCase{"2026-03-01t09:15:00z", base},
                      // Refused: bare date, no zone, blank separator, bad parts, trailing text.
                      DateCase{"2026-03-01", std::nullopt}, DateCase{"2026-03-01T09:15:00", std::nullopt},
                      DateCase{"2026-03-01T09:15Z", std::nullopt}, DateCase{"2026-03-01 09:15:00Z", std::nullopt},
                      DateCase{"2026-02-30T09:15:00Z", std::nullopt}, DateCase{"2026-03-01T24:00:00Z", std::nullopt},
                      DateCase{"2026-03-01T09:15:00.Z", std::nullopt}, DateCase{"2026-03-01T09:15:00+0200", std::nullopt},
                      DateCase{"2026-03-01T09:15:00Z ", std::nullopt}, DateCase{"", std::nullopt},
                      DateCase{"１２３４-03-01T09:15:00Z", std::nullopt}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return tv::test::caseName(info.param.text); });

struct TitleCase {
    QString text;
    QString title;
};

void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << '"' << c.text.toUtf8().toPercentEncoding(" ").constData() << '"';
}

class ShortTitlesTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ShortTitlesTest, FirstLineCollapsedAndCut)
{
    EXPECT_EQ(shortTitle(GetParam().text), GetParam().title);
}

QString words(int length)
{
    // "aaaa bbbb cccc …" with single spaces, exactly `length` characters, never ending in
    // a space.
    QString text;
    for (int i = 0; i < length; ++i)
        text += (i % 5 == 4 && i != length - 1) ? QChar(' ') : QChar('a' + (i / 5) % 26);
    return text;
}

const QString ellipsis = QString(QChar(0x2026));
// Four code points that form one user-perceived character (a family emoji).
const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");

INSTANTIATE_TEST_SUITE_P(
    Table, ShortTitlesTest,
    ::testing::Values(TitleCase{QString(), QString()}, TitleCase{words(60), words(60)},
                      // 61 characters: the first 59, then "…"; a space at the cut is trimmed.
                      TitleCase{words(61), words(59) + ellipsis},
                      TitleCase{QString(58, QChar('a')) + QStringLiteral(" bb"), QString(58, QChar('a')) + ellipsis},
                      TitleCase{QStringLiteral("\n\n   fix  the\tbuild \nsecond line"), QStringLiteral("fix the build")},
                      TitleCase{QStringLiteral("\r\n\u2028first\u2029second"), QStringLiteral("first")},
                      TitleCase{QStringLiteral("\n \n"), QString()},
                      TitleCase{family.repeated(60), family.repeated(60)},
                      TitleCase{family.repeated(61), family.repeated(59) + ellipsis}),
    [](const ::testing::TestParamInfo<TitleCase>& info) {
        return tv::test::caseName(info.param.text.toStdString());
    });

TEST(NormalizedPathTest, OneSpellingPerFolder)
{
    TempHome home;
    const QString x = home.path() + QStringLiteral("/x");
    EXPECT_EQ(ProjectCatalog::normalizedPath(QStringLiteral("~/x")), x);
    EXPECT_EQ(ProjectCatalog::normalizedPath(x + QStringLiteral("//")), x);
    EXPECT_EQ(ProjectCatalog::normalizedPath(QStringLiteral("~")), home.path());
    EXPECT_EQ(ProjectCatalog::normalizedPath(QStringLiteral("~root/y")), QStringLiteral("/root/y"));
    EXPECT_EQ(ProjectCatalog::normalizedPath(QStringLiteral("~no-such-user-here/y")), QStringLiteral("~no-such-user-here/y"));
    EXPECT_EQ(ProjectCatalog::normalizedPath(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(ProjectCatalog::normalizedPath(QStringLiteral("///")), QStringLiteral("/"));
    EXPECT_EQ(ProjectCatalog::normalizedPath(QString()), QString());
    EXPECT_EQ(ProjectCatalog::normalizedPath(QStringLiteral("a/./b/../c/")), QStringLiteral("a/./b/../c"));
    EXPECT_EQ(ProjectCatalog::normalizedPath(QStringLiteral("/a~/b")), QStringLiteral("/a~/b"));
}

TEST(FileURLPathTest, DecodesFileURLsOnly)
{
    EXPECT_EQ(fileURLPath(QStringLiteral("file:///home/u/my%20project")), QStringLiteral("/home/u/my project"));
    EXPECT_EQ(fileURLPath(QStringLiteral("FILE:///tmp/x")), QStringLiteral("/tmp/x"));
    EXPECT_FALSE(fileURLPath(QStringLiteral("https://example.com/x")).has_value());
    EXPECT_FALSE(fileURLPath(QStringLiteral("/home/u/x")).has_value());
    EXPECT_FALSE(fileURLPath(QStringLiteral("vscode-remote://ssh-remote+h/x")).has_value());
}

} // namespace
