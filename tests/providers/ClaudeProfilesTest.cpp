#include "claudeprofiles/ClaudeProfiles.h"
#include "support/TempHome.h"
#include "providers/ClaudeProfilePrinters.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {

QStringList slugsOf(const QList<ClaudeProfile>& profiles)
{
    QStringList out;
    for (const ClaudeProfile& p : profiles)
        out << p.slug().value_or(QStringLiteral("<default>"));
    return out;
}

} // namespace

TEST(ClaudeProfilesTest, EmptyHomeGivesOnlyTheDefaultProfile)
{
    TempHome home;
    const auto profiles = ClaudeProfile::discover(home.path());
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_TRUE(profiles[0].isDefault());
    EXPECT_EQ(profiles[0].configDirectory(), home.path() + "/.claude");
    EXPECT_EQ(profiles[0].id(), "claude");
    EXPECT_EQ(profiles[0].providerDisplayName(), "Claude");
    EXPECT_EQ(profiles[0].displayName(), "Claude Code");
    EXPECT_EQ(profiles[0].loginCommand(), "claude");
    EXPECT_EQ(profiles[0].keychainService(), "Claude Code-credentials");
    EXPECT_EQ(profiles[0].credentialsFile(), home.path() + "/.claude/.credentials.json");
}

TEST(ClaudeProfilesTest, IgnoresEntriesThatAreNotProfiles)
{
    TempHome home;
    QDir(home.path()).mkpath(".claude-/sessions");          // empty slug
    home.write(".claude-file", "not a folder");             // a regular file
    QDir(home.path()).mkpath(".claude-bare/unrelated");     // no marker entry
    QDir(home.path()).mkpath(".Claude-upper/sessions");     // prefix is case-sensitive
    home.write(".claude-x/history.jsonl", "");              // an empty marker file is enough
    EXPECT_EQ(slugsOf(ClaudeProfile::discover(home.path())), (QStringList{"<default>", "x"}));
}

TEST(ClaudeProfilesTest, SortsBySlugCodePointsAndFollowsFolderLinks)
{
    TempHome home;
    QDir(home.path()).mkpath(".claude-work/projects");
    home.write(".claude-b/settings.json", "{}");
    home.write(".claude-Alpha/.claude.json", "{}");
    QDir(home.path()).mkpath("elsewhere/sessions");
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere", home.path() + "/.claude-linked"));
    EXPECT_EQ(slugsOf(ClaudeProfile::discover(home.path())),
              (QStringList{"<default>", "Alpha", "b", "linked", "work"}));
}

TEST(ClaudeProfilesTest, NamesOfASluggedProfile)
{
    TempHome home;
    QDir(home.path()).mkpath(".claude-work/sessions");
    const auto profiles = ClaudeProfile::discover(home.path() + "/");
    ASSERT_EQ(profiles.size(), 2);
    const ClaudeProfile& work = profiles[1];
    EXPECT_EQ(work.configDirectory(), home.path() + "/.claude-work");
    EXPECT_EQ(work.id(), "claude-work");
    EXPECT_EQ(work.providerDisplayName(), "Claude (work)");
    EXPECT_EQ(work.displayName(), "Claude Code in ~/.claude-work");
    EXPECT_EQ(work.loginCommand(), "CLAUDE_CONFIG_DIR=~/.claude-work claude");

    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(work.configDirectory().toUtf8(), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(work.keychainService(), "Claude Code-credentials-" + digest.left(8));
    EXPECT_EQ(work.credentialsFile(), home.path() + "/.claude-work/.credentials.json");
}

TEST(ClaudeProfilesTest, KeychainSuffixIsTheDigestPrefix)
{
    // SHA-256("abc") = ba7816bf 8f01cfea ...
    EXPECT_EQ(ClaudeProfile::keychainServiceSuffix("abc"), "ba7816bf");
}

TEST(ClaudeProfilesTest, EqualityAndHash)
{
    TempHome home;
    QDir(home.path()).mkpath(".claude-work/sessions");
    const auto first = ClaudeProfile::discover(home.path());
    const auto second = ClaudeProfile::discover(home.path());
    EXPECT_EQ(first[1], second[1]);
    EXPECT_EQ(qHash(first[1]), qHash(second[1]));
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(first[0], ClaudeProfile::defaultProfile(home.path()));
}
