// The applications-menu entry a build run from source writes for itself: where the XDG
// specification puts a user's own entries and icons, running this executable, valid for the
// desktop's own checker; refreshed at every launch, and never over an entry that is not ours.
#include "platform/LauncherEntry.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QByteArray entryBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Points XDG_DATA_DIRS at a folder of the test's own (where "a package" may install the
// entry), and puts the previous value back when it goes.
class LauncherDataDirs {
public:
    explicit LauncherDataDirs(const QString& path) : m_saved(qgetenv("XDG_DATA_DIRS"))
    {
        qputenv("XDG_DATA_DIRS", path.toUtf8());
    }
    ~LauncherDataDirs()
    {
        if (m_saved.isNull())
            qunsetenv("XDG_DATA_DIRS");
        else
            qputenv("XDG_DATA_DIRS", m_saved);
    }

private:
    QByteArray m_saved;
};

struct LauncherExecCase {
    const char* path;
    const char* exec;  // the Exec value as written in the file
};

TEST(LauncherEntryTest, ExecQuotesEveryArgumentForTheQuotingAndTheStringRules)
{
    const LauncherExecCase cases[] = {
        {"/usr/bin/tallyvane", "\"/usr/bin/tallyvane\""},
        {"/opt/Tally vane/tallyvane", "\"/opt/Tally vane/tallyvane\""},
        {"/opt/a\"b/tallyvane", "\"/opt/a\\\\\"b/tallyvane\""},
        {"/opt/$HOME`x`/tallyvane", "\"/opt/\\\\$HOME\\\\`x\\\\`/tallyvane\""},
        {"/opt/back\\slash/tallyvane", "\"/opt/back\\\\\\\\slash/tallyvane\""},
        {"/opt/100%/tallyvane", "\"/opt/100%%/tallyvane\""},
    };
    for (const LauncherExecCase& c : cases)
        EXPECT_EQ(platform::desktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
    EXPECT_EQ(platform::desktopExecArgument(QStringLiteral("/opt/two\nlines")), std::nullopt);
}

TEST(LauncherEntryTest, EachLaunchWritesOrRefreshesTheEntryAndItsIcon)
{
    TempHome home;
    LauncherDataDirs system(home.path() + QStringLiteral("/system"));
    const QString applications = home.path() + QStringLiteral("/.local/share/applications/com.orvale.tallyvane.desktop");
    const QString icon = home.path() + QStringLiteral("/.local/share/icons/hicolor/scalable/apps/com.orvale.tallyvane.svg");
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));

    // Three launches: the first writes, the second follows an executable that moved, the
    // third finds a damaged icon and an entry edited by nobody but us and mends both.
    const QString executables[] = {QStringLiteral("/opt/Tally vane/tallyvane"), QStringLiteral("/srv/build/tallyvane"),
                                   QStringLiteral("/srv/build/tallyvane")};
    for (int round = 0; round < 3; ++round) {
        if (round == 2) {
            home.write(QStringLiteral(".local/share/icons/hicolor/scalable/apps/com.orvale.tallyvane.svg"), "<svg");
            home.write(QStringLiteral(".local/share/applications/com.orvale.tallyvane.desktop"),
                       QByteArray("[Desktop Entry]\nExec=\"/gone/tallyvane\"\n") + platform::LauncherEntry::kMark + '\n');
        }
        const platform::LauncherEntry entry(executables[round]);
        EXPECT_EQ(entry.entryPath(), applications);
        EXPECT_EQ(entry.iconPath(), icon);
        ASSERT_EQ(entry.refresh(), std::nullopt) << round;

        const QByteArray text = entryBytes(applications);
        EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << round;
        EXPECT_TRUE(text.contains(QByteArray("\nExec=\"" + executables[round].toUtf8() + "\"\n"))) << text.constData();
        EXPECT_EQ(text.count("\nExec="), 1);
        EXPECT_TRUE(text.contains("\nIcon=com.orvale.tallyvane\n"));
        EXPECT_TRUE(text.contains("\nName=Tallyvane\n"));
        // The class Qt gives the app's windows, so the desktop groups them under this entry.
        EXPECT_TRUE(text.contains("\nStartupWMClass=Tallyvane\n"));
        const QByteArray svg = entryBytes(icon);
        EXPECT_TRUE(svg.contains("<svg") && svg.contains("</svg>")) << round;
        if (!validator.isEmpty()) {
            QProcess validate;
            validate.start(validator, {applications});
            ASSERT_TRUE(validate.waitForFinished(10000));
            const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
            EXPECT_EQ(validate.exitCode(), 0) << said.constData();
            EXPECT_TRUE(said.trimmed().isEmpty()) << said.constData();
        }
    }
}

TEST(LauncherEntryTest, AnEntryThatIsNotOursIsLeftAlone)
{
    TempHome home;
    LauncherDataDirs system(home.path() + QStringLiteral("/system"));
    const platform::LauncherEntry entry(QStringLiteral("/usr/bin/tallyvane"));

    // A person's own entry (no mark of ours) keeps every byte.
    const QByteArray own = "[Desktop Entry]\nType=Application\nName=My Tallyvane\nExec=tallyvane --mine\n";
    home.write(QStringLiteral(".local/share/applications/com.orvale.tallyvane.desktop"), own);
    EXPECT_EQ(entry.refresh(), std::nullopt);
    EXPECT_EQ(entryBytes(entry.entryPath()), own);
    ASSERT_TRUE(QFile::remove(entry.entryPath()));

    // A link there (a dotfiles manager's) is neither followed nor replaced.
    const QString elsewhere = home.write(QStringLiteral("dotfiles/tallyvane.desktop"), own);
    ASSERT_TRUE(QFile::link(elsewhere, entry.entryPath()));
    EXPECT_EQ(entry.refresh(), std::nullopt);
    EXPECT_TRUE(QFileInfo(entry.entryPath()).isSymLink());
    EXPECT_EQ(entryBytes(elsewhere), own);
}

TEST(LauncherEntryTest, APackagesEntryServesAndOneLeftFromASourceBuildGoes)
{
    TempHome home;
    LauncherDataDirs system(home.path() + QStringLiteral("/missing:") + home.path() + QStringLiteral("/system"));
    const platform::LauncherEntry entry(QStringLiteral("/srv/build/tallyvane"));
    ASSERT_EQ(entry.refresh(), std::nullopt);
    ASSERT_TRUE(QFileInfo::exists(entry.entryPath()));

    ASSERT_TRUE(QFileInfo::exists(entry.iconPath()));

    home.write(QStringLiteral("system/applications/com.orvale.tallyvane.desktop"),
               "[Desktop Entry]\nType=Application\nName=Tallyvane\nExec=tallyvane\n");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(entry.refresh(), std::nullopt) << round;
        EXPECT_FALSE(QFileInfo::exists(entry.entryPath())) << round;
        // Our icon in the user's folder would stand in for the package's.
        EXPECT_FALSE(QFileInfo::exists(entry.iconPath())) << round;
    }
    // An icon of someone else's at our path stays.
    home.write(QStringLiteral(".local/share/icons/hicolor/scalable/apps/com.orvale.tallyvane.svg"), "<svg>theirs</svg>");
    EXPECT_EQ(entry.refresh(), std::nullopt);
    EXPECT_EQ(entryBytes(entry.iconPath()), QByteArray("<svg>theirs</svg>"));
}

TEST(LauncherEntryTest, TheUsersOwnDataFolderAmongTheSystemsHoldsNoPackagesEntry)
{
    // Some desktops (and Flatpak-aware sessions) list the user's data folder in XDG_DATA_DIRS,
    // as written or by another path to it: our entry found there is still ours, and stays at
    // every launch.
    TempHome home;
    const QString own = home.path() + QStringLiteral("/.local/share");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QFile::link(own, home.path() + QStringLiteral("/share-link")));
    const QString spellings[] = {own, own + QStringLiteral("/"), home.path() + QStringLiteral("/share-link"),
                                 home.path() + QStringLiteral("/.local/./share")};
    for (const QString& spelling : spellings) {
        LauncherDataDirs system(spelling + QStringLiteral(":") + home.path() + QStringLiteral("/system"));
        for (int launch = 0; launch < 3; ++launch) {
            const platform::LauncherEntry entry(QStringLiteral("/srv/build/tallyvane"));
            ASSERT_EQ(entry.refresh(), std::nullopt) << spelling.toStdString() << " launch " << launch;
            EXPECT_TRUE(entryBytes(entry.entryPath()).contains(platform::LauncherEntry::kMark))
                << spelling.toStdString() << " launch " << launch;
            EXPECT_TRUE(QFileInfo(entry.iconPath()).isFile()) << spelling.toStdString() << " launch " << launch;
        }
    }

    // With a package's entry in a system folder as well, that one serves: ours and our icon go.
    LauncherDataDirs system(own + QStringLiteral(":") + home.path() + QStringLiteral("/system"));
    home.write(QStringLiteral("system/applications/com.orvale.tallyvane.desktop"),
               "[Desktop Entry]\nType=Application\nName=Tallyvane\nExec=tallyvane\n");
    const platform::LauncherEntry entry(QStringLiteral("/srv/build/tallyvane"));
    EXPECT_EQ(entry.refresh(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(entry.entryPath()));
    EXPECT_FALSE(QFileInfo::exists(entry.iconPath()));
}

TEST(LauncherEntryTest, AFolderThatCannotBeMadeGivesAnErrorCode)
{
    // A regular file where the applications folder belongs refuses the write even to root.
    TempHome home;
    LauncherDataDirs system(home.path() + QStringLiteral("/system"));
    home.write(QStringLiteral(".local/share/applications"), "not a folder");
    const std::optional<QString> failure = platform::LauncherEntry(QStringLiteral("/usr/bin/tallyvane")).refresh();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("storage_")));
}

} // namespace
