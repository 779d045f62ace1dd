#include "platform/Autostart.h"

#include "support/HostileFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(XdgAutostartTest, EnableWritesAnEntryAndDisableRemovesIt)
{
    TempHome home;
    platform::XdgAutostart autostart(QStringLiteral("/opt/Tally vane/tallyvane"));
    EXPECT_EQ(autostart.entryPath(), home.path() + QStringLiteral("/.config/autostart/com.orvale.tallyvane.desktop"));
    EXPECT_FALSE(autostart.isEnabled());

    EXPECT_EQ(autostart.setEnabled(true), std::nullopt);
    EXPECT_TRUE(autostart.isEnabled());
    QFile entry(autostart.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("Exec=\"/opt/Tally vane/tallyvane\"\n"));

    EXPECT_EQ(autostart.setEnabled(false), std::nullopt);
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(autostart.entryPath()));
    EXPECT_EQ(autostart.setEnabled(false), std::nullopt);
}

TEST(XdgAutostartTest, HiddenEntryCountsAsDisabled)
{
    TempHome home;
    home.write(QStringLiteral(".config/autostart/com.orvale.tallyvane.desktop"), "[Desktop Entry]\nHidden=true\n");
    EXPECT_FALSE(platform::XdgAutostart(QStringLiteral("/usr/bin/tallyvane")).isEnabled());
}

TEST(XdgAutostartTest, UnwritableFolderGivesAnErrorCode)
{
    // A regular file where the folder belongs refuses the write even to root.
    TempHome home;
    const QString config = home.path() + QStringLiteral("/.config");
    ASSERT_TRUE(QDir().mkpath(config));
    QFile blocker(config + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::XdgAutostart autostart(QStringLiteral("/usr/bin/tallyvane"));
    const auto failure = autostart.setEnabled(true);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("storage_")));
    EXPECT_FALSE(autostart.isEnabled());
}

TEST(XdgAutostartTest, AFifoOrALinkAtTheEntryIsNeitherWaitedOnNorWrittenThrough)
{
    TempHome home;
    platform::XdgAutostart autostart(QStringLiteral("/usr/bin/tallyvane"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(autostart.entryPath()).path()));
    ASSERT_TRUE(hostile::makeFifo(autostart.entryPath()));
    bool enabled = true;
    EXPECT_TRUE(hostile::finishesWithin(std::chrono::seconds(3), [&] { enabled = autostart.isEnabled(); },
                                        autostart.entryPath()));
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(QFile::remove(autostart.entryPath()));

    const QString elsewhere = home.write(QStringLiteral("elsewhere.desktop"), "theirs\n");
    ASSERT_TRUE(QFile::link(elsewhere, autostart.entryPath()));
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_EQ(autostart.setEnabled(true), std::nullopt);
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_FALSE(QFileInfo(autostart.entryPath()).isSymLink());
    QFile theirs(elsewhere);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray("theirs\n"));
}
