#include "platform/Paths.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>

TEST(PathsTest, FoldersFollowTheXdgVariables)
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

TEST(PathsTest, StagingFolderIsPrivateAndRefusesALink)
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

TEST(PathsTest, StagingFallsBackToTheCacheFolder)
{
    TempHome home;
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::stagingFolder().value_or(QString()),
              home.path() + QStringLiteral("/.cache/com.orvale.tallyvane"));
}

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A shared folder elsewhere (setgid, group-writable) with a link to it planted at `at`.
QString plantLink(const QString& home, const QString& at)
{
    const QString shared = home + QStringLiteral("/shared-") + QFileInfo(at).fileName();
    EXPECT_TRUE(QDir().mkpath(shared));
    EXPECT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(at).absolutePath()));
    EXPECT_TRUE(QFile::link(shared, at));
    return shared;
}

} // namespace

// Every folder the app and the ledger worker make for themselves: a link in its place is
// refused and the folder it points to keeps its mode.
TEST(PathsTest, NoFolderTheAppMakesHasItsModeSetThroughALink)
{
    struct Case {
        const char* name;
        std::function<QString()> folder;
        std::function<bool(const QString&)> make;
    };
    const auto privateFolder = [](const QString& path) { return platform::ensurePrivateFolder(path); };
    const auto ownFolder = [](const QString& path) { return platform::ensureOwnPrivateFolder(path); };
    const auto staging = [](const QString&) { return platform::stagingFolder().has_value(); };
    const std::vector<Case> cases = {
        {"data folder", [] { return platform::dataFolder(); }, privateFolder},
        {"notes", [] { return platform::dataPath(QStringLiteral("Workspace")); }, privateFolder},
        {"attachments", [] { return platform::dataPath(QStringLiteral("Workspace/Attachments")); }, privateFolder},
        {"shelf", [] { return platform::dataPath(QStringLiteral("Tray")); }, privateFolder},
        {"ledger", [] { return platform::dataPath(QStringLiteral("Ledger")); }, privateFolder},
        {"sign-in scripts", [] { return platform::dataPath(QStringLiteral("SignIn")); }, privateFolder},
        {"logs", [] { return platform::dataPath(QStringLiteral("Logs")); }, privateFolder},
        {"config folder", [] { return platform::configFolder(); }, privateFolder},
        {"staging", [] { return platform::runtimeFolder(); }, staging},
        {"runtime folder", [] { return platform::runtimeFolder(); }, ownFolder},
        {"runtime folder without XDG_RUNTIME_DIR",
         [] {
             qunsetenv("XDG_RUNTIME_DIR");
             return platform::runtimeFolder();
         },
         ownFolder},
    };
    for (const Case& c : cases) {
        TempHome home;
        const QString folder = c.folder();
        const QString shared = plantLink(home.path(), folder);
        EXPECT_FALSE(c.make(folder)) << c.name;
        EXPECT_EQ(modeOf(shared), mode_t(02775)) << c.name;
        EXPECT_TRUE(QFileInfo(folder).isSymLink()) << c.name;
    }
}

TEST(PathsTest, OurOwnRuntimeFolderIsMadePrivateWhileOtherFoldersKeepTheirMode)
{
    TempHome home;
    const QString runtime = platform::runtimeFolder();
    const QString data = platform::dataFolder();
    for (const QString& folder : {runtime, data}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(platform::ensureOwnPrivateFolder(runtime)) << round;
        EXPECT_EQ(modeOf(runtime), mode_t(0700)) << round;
        EXPECT_TRUE(platform::ensurePrivateFolder(data)) << round;
        EXPECT_EQ(modeOf(data), mode_t(0755)) << round;
    }
    // A new folder is 0700 whatever the umask.
    const mode_t old = ::umask(0277);
    EXPECT_TRUE(platform::ensurePrivateFolder(data + QStringLiteral("/Ledger/backups")));
    ::umask(old);
    EXPECT_EQ(modeOf(data + QStringLiteral("/Ledger")), mode_t(0700));
    EXPECT_EQ(modeOf(data + QStringLiteral("/Ledger/backups")), mode_t(0700));
}
