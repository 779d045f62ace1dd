#include "platform/Paths.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(Paths, FoldersFollowTheXdgVariables)
{
    TempHome home;
    const QString h = home.path();
    EXPECT_EQ(platform::dataFolder(), h + QStringLiteral("/.local/share/com.orvale.tallyvane"));
    EXPECT_EQ(platform::dataPath(QStringLiteral("Ledger/ledger.json")),
              h + QStringLiteral("/.local/share/com.orvale.tallyvane/Ledger/ledger.json"));
    EXPECT_EQ(platform::configFolder(), h + QStringLiteral("/.config/com.orvale.tallyvane"));
    EXPECT_EQ(platform::otherToolConfigFolder(QStringLiteral("Cursor"), QStringLiteral("User/globalStorage/state.vscdb")),
              h + QStringLiteral("/.config/Cursor/User/globalStorage/state.vscdb"));
    EXPECT_EQ(platform::homePath(QStringLiteral(".claude")), h + QStringLiteral("/.claude"));
    EXPECT_EQ(platform::autostartFolder(), h + QStringLiteral("/.config/autostart"));

    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(platform::configFolder(), h + QStringLiteral("/.config/com.orvale.tallyvane"));
}

TEST(Paths, StagingFolderIsPrivateAndRefusesALink)
{
    TempHome home;
    const auto staging = platform::stagingFolder();
    ASSERT_TRUE(staging.has_value());
    EXPECT_EQ(*staging, home.path() + QStringLiteral("/.run/com.orvale.tallyvane"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(*staging).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A link planted where the folder should be is refused, not followed.
    ASSERT_TRUE(QDir(*staging).removeRecursively());
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, *staging));
    EXPECT_FALSE(platform::stagingFolder().has_value());
}

TEST(Paths, StagingFallsBackToTheCacheFolder)
{
    TempHome home;
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::stagingFolder().value_or(QString()),
              home.path() + QStringLiteral("/.cache/com.orvale.tallyvane"));
}
