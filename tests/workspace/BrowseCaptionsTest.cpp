#include "workspace/BrowseCaptions.h"

#include <gtest/gtest.h>

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

TEST(BrowseCaptionsTest, pluralCount)
{
    EXPECT_EQ(pluralCount(1, QStringLiteral("thread")), QStringLiteral("1 thread"));
    EXPECT_EQ(pluralCount(0, QStringLiteral("project")), QStringLiteral("0 projects"));
    EXPECT_EQ(pluralCount(12, QStringLiteral("thread")), QStringLiteral("12 threads"));
}

AgentSession session(AgentSession::State state, std::optional<QString> waitingFor, int spaceIndex, int spaceCount)
{
    AgentSession s;
    s.state = state;
    s.detail = QStringLiteral("fixing tests");
    s.waitingFor = std::move(waitingFor);
    s.since = now.addSecs(-300);
    if (spaceCount > 0)
        s.place = SessionPlace{spaceIndex, spaceCount};
    return s;
}

TEST(BrowseCaptionsTest, threadCaption)
{
    ThreadEntry thread;
    thread.lastActive = now.addSecs(-10);
    EXPECT_EQ(threadCaption(thread, now), QStringLiteral("just now"));
    thread.lastActive = now.addSecs(-7200);
    EXPECT_EQ(threadCaption(thread, now), QStringLiteral("2 hr ago"));

    const struct {
        AgentSession session;
        const char* expected;
    } cases[] = {
        {session(AgentSession::State::Waiting, QStringLiteral("permission"), 1, 3),
         "waiting · permission · fixing tests · Space 2 · 5 min"},
        {session(AgentSession::State::Waiting, QString(), 0, 0), "waiting · fixing tests · 5 min"},
        {session(AgentSession::State::Busy, std::nullopt, 0, 1), "working · fixing tests · 5 min"},
        {session(AgentSession::State::Busy, std::nullopt, 2, 4), "working · fixing tests · Space 3 · 5 min"},
        {session(AgentSession::State::Idle, std::nullopt, 0, 0), "idle · fixing tests · 5 min"},
    };
    for (const auto& c : cases) {
        thread.session = c.session;
        EXPECT_EQ(threadCaption(thread, now), QString::fromUtf8(c.expected));
    }
}

TEST(BrowseCaptionsTest, glyphForBundleIdentifierMatchesExactlyOnly)
{
    EXPECT_EQ(glyphForBundleIdentifier(QStringLiteral("com.openai.codex")), ProviderGlyph::OpenAI);
    EXPECT_EQ(glyphForBundleIdentifier(QStringLiteral("com.anthropic.claudefordesktop")), ProviderGlyph::Claude);
    EXPECT_EQ(glyphForBundleIdentifier(QStringLiteral("com.todesktop.230313mzl4w4u92")), ProviderGlyph::Cursor);
    EXPECT_EQ(glyphForBundleIdentifier(QStringLiteral("com.openai.Codex")), std::nullopt);
    EXPECT_EQ(glyphForBundleIdentifier(QString()), std::nullopt);
}

} // namespace
