#include "platform/DesktopSettings.h"
#include "platform/testing/FakeDesktopSettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Replaces the file the way settings daemons and editors do: a new file renamed over it.
void replaceFile(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".new");
    writeFile(temporary, bytes);
    ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData());
}

QByteArray gtk(const char* value)
{
    return QByteArray("[Settings]\ngtk-theme-name=Adwaita\ngtk-enable-animations=") + value + "\n";
}

QByteArray kde(const char* factor)
{
    return QByteArray("[General]\nColorScheme=Breeze\n\n[KDE]\nAnimationDurationFactor=") + factor + "\n";
}

struct ReadCase {
    const char* name;
    std::optional<QByteArray> gtk4;
    std::optional<QByteArray> gtk3;
    std::optional<QByteArray> kdeglobals;
    bool reduceMotion;
};

// Test names carry the case's name, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadReduceMotionTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadReduceMotionTest, ReadsTheDesktopsFiles)
{
    const ReadCase& c = GetParam();
    QTemporaryDir config;
    if (c.gtk4)
        writeFile(config.filePath(QStringLiteral("gtk-4.0/settings.ini")), *c.gtk4);
    if (c.gtk3)
        writeFile(config.filePath(QStringLiteral("gtk-3.0/settings.ini")), *c.gtk3);
    if (c.kdeglobals)
        writeFile(config.filePath(QStringLiteral("kdeglobals")), *c.kdeglobals);
    EXPECT_EQ(platform::readReduceMotion(config.path()), c.reduceMotion);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadReduceMotionTest,
    testing::Values(
        ReadCase{"nothing", std::nullopt, std::nullopt, std::nullopt, false},
        ReadCase{"gtkAnimationsOff", std::nullopt, gtk("false"), std::nullopt, true},
        ReadCase{"gtkAnimationsOffAsZero", std::nullopt, gtk("0"), std::nullopt, true},
        ReadCase{"gtkAnimationsOn", std::nullopt, gtk("true"), kde("0"), false},
        ReadCase{"gtk4BeforeGtk3", gtk("false"), gtk("true"), std::nullopt, true},
        ReadCase{"gtkSilentAsksKde", std::nullopt, QByteArray("[Settings]\ngtk-theme-name=Adwaita\n"), kde("0"), true},
        ReadCase{"gtkKeyInAnotherGroup", std::nullopt, QByteArray("[Other]\ngtk-enable-animations=false\n"),
                 std::nullopt, false},
        ReadCase{"gtkUnknownValueAsksKde", std::nullopt, gtk("maybe"), kde("0"), true},
        ReadCase{"kdeFactorZero", std::nullopt, std::nullopt, kde("0"), true},
        ReadCase{"kdeFactorOne", std::nullopt, std::nullopt, kde("1"), false},
        ReadCase{"kdeFactorHalf", std::nullopt, std::nullopt, kde("0.5"), false},
        ReadCase{"kdeFactorNotANumber", std::nullopt, std::nullopt, kde("fast"), false},
        ReadCase{"malformedFiles", QByteArray("\x00\xff[[=\n=false\n", 12), QByteArray("[Settings\ngtk-enable"),
                 QByteArray("AnimationDurationFactor=0\n"), false}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(XdgDesktopSettingsTest, FolderThatIsAFileOrUnreadableFilesAllowMotion)
{
    QTemporaryDir config;
    writeFile(config.filePath(QStringLiteral("gtk-3.0")), "not a folder");
    writeFile(config.filePath(QStringLiteral("kdeglobals")), kde("0"));
    QFile::setPermissions(config.filePath(QStringLiteral("kdeglobals")), QFileDevice::WriteOwner);
    const bool readable = QFile(config.filePath(QStringLiteral("kdeglobals"))).open(QIODevice::ReadOnly);
    platform::XdgDesktopSettings settings(config.path());
    // Root reads the file whatever its mode.
    EXPECT_EQ(settings.reduceMotion(), readable);
}

// One contract for the desktop's settings and the double tests use: the answer
// follows the desktop, and each change is announced with the new answer.
class SettingsDriver {
public:
    virtual ~SettingsDriver() = default;
    virtual platform::DesktopSettings& settings() = 0;
    virtual void turnMotionOff(bool off) = 0;
};

class FakeDriver : public SettingsDriver {
public:
    platform::DesktopSettings& settings() override { return m_settings; }
    void turnMotionOff(bool off) override { m_settings.setReduceMotion(off); }

private:
    platform::FakeDesktopSettings m_settings;
};

// The real files under a private config folder; GTK's is replaced, KDE's written in place.
class XdgDriver : public SettingsDriver {
public:
    XdgDriver() : m_settings(m_config.path()) {}
    platform::DesktopSettings& settings() override { return m_settings; }
    void turnMotionOff(bool off) override
    {
        if (m_turns++ % 2 == 0)
            replaceFile(m_config.filePath(QStringLiteral("gtk-3.0/settings.ini")), gtk(off ? "false" : "true"));
        else
            writeFile(m_config.filePath(QStringLiteral("gtk-3.0/settings.ini")), gtk(off ? "0" : "1"));
    }

private:
    QTemporaryDir m_config;
    platform::XdgDesktopSettings m_settings;
    int m_turns = 0;
};

template <typename Driver>
class DesktopSettingsContractTest : public testing::Test {
protected:
    Driver driver;
};

using Drivers = testing::Types<FakeDriver, XdgDriver>;
TYPED_TEST_SUITE(DesktopSettingsContractTest, Drivers);

TYPED_TEST(DesktopSettingsContractTest, FollowsEveryChangeOfTheDesktop)
{
    platform::DesktopSettings& settings = this->driver.settings();
    EXPECT_FALSE(settings.reduceMotion());
    QSignalSpy changes(&settings, &platform::DesktopSettings::reduceMotionChanged);
    // Off, on, and off again: the folder is made on the first change, the file replaced
    // and rewritten after that, and each change is still seen.
    for (const bool off : {true, false, true}) {
        SCOPED_TRACE(off);
        const qsizetype before = changes.size();
        this->driver.turnMotionOff(off);
        if (changes.size() == before) {
            ASSERT_TRUE(changes.wait(5000));
        }
        EXPECT_EQ(settings.reduceMotion(), off);
        EXPECT_EQ(changes.last().at(0).toBool(), off);
    }
}

} // namespace
