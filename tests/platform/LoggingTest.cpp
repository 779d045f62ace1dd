#include "platform/Logging.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>

Q_LOGGING_CATEGORY(testCategory, "com.orvale.tallyvane.test", QtInfoMsg)

namespace {

// Points fd 2 at a temporary file while it lives.
class CapturedStderr {
public:
    CapturedStderr()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~CapturedStderr() { restore(); }
    QByteArray text()
    {
        restore();
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

TEST(LoggingTest, SinkCapturesEveryLevelWithItsCategory)
{
    platform::TestLogSink sink;
    qCDebug(testCategory) << "request traced";
    qCInfo(testCategory) << "plain info";
    qCNotice(testCategory) << "rate limited for" << 60;
    qCWarning(testCategory) << "refresh failed:" << "http_500";
    const auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].level, platform::LogLevel::Debug);
    EXPECT_EQ(lines[1].level, platform::LogLevel::Info);
    EXPECT_EQ(lines[2].level, platform::LogLevel::Notice);
    EXPECT_EQ(lines[2].message, QStringLiteral("rate limited for 60"));
    EXPECT_EQ(lines[3].level, platform::LogLevel::Warning);
    EXPECT_EQ(lines[3].category, QStringLiteral("com.orvale.tallyvane.test"));
    EXPECT_TRUE(sink.contains(QStringLiteral("http_500")));
    EXPECT_FALSE(sink.contains(QStringLiteral("secret-token")));
}

TEST(LoggingTest, StderrHandlerWritesOneLinePerMessage)
{
    platform::installLogging(platform::LogTarget::Stderr);
    CapturedStderr captured;
    qCNotice(testCategory) << "login renewed";
    qCWarning(testCategory) << "keychain read failed";
    const QByteArray text = captured.text();
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(text, QByteArray("tallyvane test notice: login renewed\ntallyvane test warning: keychain read failed\n"));
}

// TALLYVANE_LOG decides before the host does: tests and people on a desktop where journald
// runs can still read the app's lines on stderr.
TEST(LoggingTest, TheSettingChoosesTheTargetBeforeTheJournalsSocket)
{
    struct Case {
        const char* setting;
        bool journalRuns;
        platform::LogTarget expected;
    };
    const Case cases[] = {
        {"stderr", true, platform::LogTarget::Stderr},  {"stderr", false, platform::LogTarget::Stderr},
        {"journal", false, platform::LogTarget::Journal}, {"journal", true, platform::LogTarget::Journal},
        {"", true, platform::LogTarget::Journal},         {"", false, platform::LogTarget::Stderr},
        {"STDERR", true, platform::LogTarget::Journal},   {"syslog", false, platform::LogTarget::Stderr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::logTargetFor(QString::fromLatin1(c.setting), c.journalRuns), c.expected)
            << c.setting << (c.journalRuns ? " with" : " without") << " a journal";
}

TEST(LoggingTest, JournalHandlerWritesNothingOnStderr)
{
    if (platform::defaultLogTarget() != platform::LogTarget::Journal)
        GTEST_SKIP() << "no systemd journal runs here";
    platform::installLogging();
    CapturedStderr captured;
    qCNotice(testCategory) << "login renewed";
    qCWarning(testCategory) << "keychain read failed";
    const QByteArray text = captured.text();
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(text.isEmpty()) << text.constData();
}

TEST(LoggingTest, SilentHandlerWritesNothing)
{
    platform::installSilentLogging();
    CapturedStderr captured;
    qCWarning(testCategory) << "never shown";
    qWarning("nor this");
    const QByteArray text = captured.text();
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(text.isEmpty()) << text.constData();
}
