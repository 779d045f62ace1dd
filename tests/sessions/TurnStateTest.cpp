#include "sessions/SessionFixture.h"
#include "sessions/TailCache.h"
#include "sessions/TurnState.h"
#include "sessions/SessionPrinters.h"

#include <gtest/gtest.h>

using namespace sessiontest;
using State = AgentSession::State;
using ClaudeTurnState::Reading;

namespace {

const QDateTime kTurnNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

QByteArray assistant(const char* stopReason, const char* timestamp = "2027-01-15T08:00:00.250Z")
{
    QByteArray line = R"({"type":"assistant","message":{"role":"assistant","stop_reason":)";
    line += stopReason;
    line += "}";
    if (timestamp)
        line += QByteArray(R"(,"timestamp":")") + timestamp + "\"";
    return line + "}";
}

// ---- parseLine ----------------------------------------------------------------

struct LineCase {
    const char* name;
    std::optional<QByteArray> line;
    qint64 modifiedSecondsAgo;
    std::optional<Reading> expected;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

const QDateTime kStamp = QDateTime::fromMSecsSinceEpoch(QDateTime(QDate(2027, 1, 15), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch() + 250, Qt::UTC);

class ParseLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLineTest, ReadsTheTurn)
{
    const LineCase& c = GetParam();
    const QDateTime modified = kTurnNow.addSecs(-c.modifiedSecondsAgo);
    std::optional<QString> line;
    if (c.line)
        line = QString::fromUtf8(*c.line);
    const auto reading = ClaudeTurnState::parseLine(line, modified, kTurnNow);
    std::optional<Reading> expected = c.expected;
    if (expected && !expected->since.isValid())
        expected->since = modified; // the case means "since the file's change"
    EXPECT_EQ(reading, expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseLineTest,
    testing::Values(
        LineCase{"EndedTurnIsIdleSinceItsStampHoweverRecent", assistant("\"end_turn\""), 1, Reading{State::Idle, kStamp}},
        LineCase{"ToolUseIsBusySinceItsStamp", assistant("\"tool_use\""), 599, Reading{State::Busy, kStamp}},
        LineCase{"ToolUseUnchangedForTenMinutesIsIdleSinceTheChange", assistant("\"tool_use\""), 601, Reading{State::Idle, {}}},
        LineCase{"NullStopReasonIsStillRunning", assistant("null"), 5, Reading{State::Busy, kStamp}},
        LineCase{"UserLineIsBusy", QByteArray(R"({"type":"user","timestamp":"2027-01-15T08:00:00.250Z"})"), 10, Reading{State::Busy, kStamp}},
        LineCase{"NoStampMeansTheFileChange", assistant("\"end_turn\"", nullptr), 30, Reading{State::Idle, {}}},
        LineCase{"NoStampBusySinceTheFileChange", QByteArray(R"({"type":"user"})"), 30, Reading{State::Busy, {}}},
        LineCase{"UnparseableStampMeansTheFileChange", QByteArray(R"({"type":"user","timestamp":"yesterday"})"), 3, Reading{State::Busy, {}}},
        // Claude Code 2.1: replies keep a null stop reason; system lines end the turn.
        LineCase{"TurnDurationEndsTheTurn",
                 QByteArray(R"({"type":"system","subtype":"turn_duration","durationMs":48211,"isSidechain":false,"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1, Reading{State::Idle, kStamp}},
        LineCase{"StopHookSummaryEndsTheTurn",
                 QByteArray(R"({"type":"system","subtype":"stop_hook_summary","hookCount":1,"hookErrors":[],"preventedContinuation":false,"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1, Reading{State::Idle, kStamp}},
        LineCase{"AStopHookThatPreventedTheEndKeepsItRunning",
                 QByteArray(R"({"type":"system","subtype":"stop_hook_summary","hookCount":1,"preventedContinuation":true,"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1, Reading{State::Busy, kStamp}},
        LineCase{"ASideChainsTurnEndIsActivity",
                 QByteArray(R"({"type":"system","subtype":"turn_duration","isSidechain":true,"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1, Reading{State::Busy, kStamp}},
        LineCase{"OtherSystemLinesEndNothing",
                 QByteArray(R"({"type":"system","subtype":"compact_boundary","content":"Conversation compacted","timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1, Reading{State::Busy, kStamp}},
        // The person's interrupt: Claude Code is back at its prompt, and no turn end follows.
        LineCase{"AnInterruptAfterAToolCallEndsTheTurnInterrupted",
                 QByteArray(R"({"isSidechain":false,"type":"user","message":{"role":"user","content":[{"type":"text","text":"[Request interrupted by user for tool use]"}]},"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1, Reading{State::Idle, kStamp, true}},
        LineCase{"AnInterruptOfAReplyAsPlainTextEndsTheTurnInterrupted",
                 QByteArray(R"({"type":"user","message":{"role":"user","content":"[Request interrupted by user]"},"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1, Reading{State::Idle, kStamp, true}},
        LineCase{"APromptQuotingTheInterruptIsAPrompt",
                 QByteArray(R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"[Request interrupted by user]"},{"type":"text","text":"why did you stop?"}]},"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1, Reading{State::Busy, kStamp}},
        LineCase{"ASideChainsInterruptEndsNothing",
                 QByteArray(R"({"isSidechain":true,"type":"user","message":{"role":"user","content":"[Request interrupted by user]"},"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1, Reading{State::Busy, kStamp}},
        // A question or a plan waits for the person, however long the answer takes.
        LineCase{"AnOpenQuestionWaitsPastTheRunningWindow",
                 QByteArray(R"({"isSidechain":false,"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"toolu_01Q","name":"AskUserQuestion","input":{"questions":[{"question":"Which store?","header":"Store","options":[{"label":"SQLite","description":"One file"},{"label":"Postgres","description":"A server"}],"multiSelect":false}]}}],"stop_reason":null},"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 1'200, Reading{State::Waiting, kStamp}},
        LineCase{"AnOpenPlanWaits",
                 QByteArray(R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"toolu_01P","name":"ExitPlanMode","input":{"plan":"# Plan\n1. Add the index"}}],"stop_reason":"tool_use"},"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 3, Reading{State::Waiting, kStamp}},
        LineCase{"AnotherToolCallRuns",
                 QByteArray(R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"toolu_01B","name":"Bash","input":{"command":"ctest"}}],"stop_reason":null},"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 3, Reading{State::Busy, kStamp}},
        LineCase{"ASubagentsQuestionIsActivity",
                 QByteArray(R"({"isSidechain":true,"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"toolu_01S","name":"AskUserQuestion","input":{}}],"stop_reason":null},"timestamp":"2027-01-15T08:00:00.250Z"})"),
                 3, Reading{State::Busy, kStamp}},
        LineCase{"NotJson", QByteArray(R"(not json "type":"user")"), 1, std::nullopt},
        LineCase{"TypeNotAString", QByteArray(R"({"type":7,"x":"\"type\":\"user\""})"), 1, std::nullopt},
        LineCase{"NoLine", std::nullopt, 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tail search ----------------------------------------------------------------

class TailTest : public SessionFixture {};

TEST_F(TailTest, TakesTheLastMarkedLineAndSkipsOthers)
{
    const QString path = write("t.jsonl",
        "{\"type\":\"user\",\"n\":1}\n"
        "{\"type\":\"assistant\",\"n\":2}\n"
        "\n"
        "{\"type\":\"summary\",\"n\":3}\n"
        "{\"type\":\"progress\",\"n\":4}");
    EXPECT_EQ(ClaudeTurnState::lastClaudeLine(path), QStringLiteral("{\"type\":\"assistant\",\"n\":2}"));
    EXPECT_EQ(ClaudeTurnState::lastCodexEvent(path), std::nullopt);

    const QString rollout = write("r.jsonl",
        "{\"payload\":{\"type\":\"task_started\"}}\n{\"payload\":{\"type\":\"task_complete\"}}\n{\"payload\":{\"type\":\"token_count\"}}\n");
    EXPECT_EQ(ClaudeTurnState::lastCodexEvent(rollout), QStringLiteral("{\"payload\":{\"type\":\"task_complete\"}}"));
}

TEST_F(TailTest, EmptyMissingOrLinkedFilesGiveNothing)
{
    EXPECT_EQ(ClaudeTurnState::lastClaudeLine(write("empty.jsonl", "")), std::nullopt);
    EXPECT_EQ(ClaudeTurnState::lastClaudeLine(home.path() + "/missing.jsonl"), std::nullopt);
    const QString target = write("real.jsonl", "{\"type\":\"user\"}\n");
    ASSERT_TRUE(QFile::link(target, home.path() + "/link.jsonl"));
    EXPECT_EQ(ClaudeTurnState::lastClaudeLine(home.path() + "/link.jsonl"), std::nullopt);
}

TEST_F(TailTest, OnlyTheLastMebibyteIsSearchedAndItsCutFirstLineIsNeverTaken)
{
    const QByteArray marked = "{\"type\":\"user\"}\n";
    const QByteArray filler(ClaudeTurnState::tailWindow, 'x');
    // The marked line lies wholly before the window.
    EXPECT_EQ(ClaudeTurnState::lastClaudeLine(write("before.jsonl", marked + filler + "\n")), std::nullopt);
    // The window starts inside a line that holds a marker: cut, so not taken.
    const QByteArray cut = "{\"pad\":\"" + QByteArray(100, 'y') + "\",\"type\":\"user\"}\n";
    const QByteArray rest(ClaudeTurnState::tailWindow - 50, 'z');
    EXPECT_EQ(ClaudeTurnState::lastClaudeLine(write("cut.jsonl", cut + rest)), std::nullopt);
    // A marked line inside the window is found; a file of exactly the window reads its first line.
    EXPECT_EQ(ClaudeTurnState::lastClaudeLine(write("inside.jsonl", filler + "\n" + marked)), QString::fromUtf8(marked.trimmed()));
    const QByteArray exact = marked + QByteArray(ClaudeTurnState::tailWindow - marked.size(), 'w');
    EXPECT_EQ(ClaudeTurnState::lastClaudeLine(write("exact.jsonl", exact)), QString::fromUtf8(marked.trimmed()));
}

TEST_F(TailTest, ReadingUsesTheTranscriptsModificationTime)
{
    const QDateTime modified = clock.now().addSecs(-700);
    const QString path = write("old.jsonl", assistant("\"tool_use\"") + "\n", modified);
    EXPECT_EQ(ClaudeTurnState::reading(path, clock.now()), (Reading{State::Idle, modified}));
    setModified(path, clock.now().addSecs(-5));
    EXPECT_EQ(ClaudeTurnState::reading(path, clock.now()), (Reading{State::Busy, kStamp}));
    EXPECT_EQ(ClaudeTurnState::reading(home.path() + "/none.jsonl", clock.now()), std::nullopt);
}

// ---- the cache ----------------------------------------------------------------

class TailCacheTest : public SessionFixture {};

TEST_F(TailCacheTest, ReadsAgainOnlyWhenSizeOrDateChanges)
{
    TailCache<QString> cache;
    int reads = 0;
    const auto read = [&](const QDateTime&) -> std::optional<QString> { ++reads; return std::nullopt; };
    const QDateTime t = clock.now().addSecs(-100);
    const QString path = write("a.jsonl", "abc", t);

    EXPECT_EQ(cache.value(path, read), std::nullopt);
    EXPECT_EQ(cache.value(path, read), std::nullopt); // "nothing" is remembered too
    EXPECT_EQ(reads, 1);

    write("a.jsonl", "xyz", t); // same size, same date: not read again
    EXPECT_EQ(cache.value(path, read), std::nullopt);
    EXPECT_EQ(reads, 1);

    setModified(path, t.addSecs(1));
    cache.value(path, read);
    EXPECT_EQ(reads, 2);
    write("a.jsonl", "abcd", t.addSecs(1));
    cache.value(path, read);
    EXPECT_EQ(reads, 3);

    EXPECT_EQ(cache.value(home.path() + "/missing", read), std::nullopt);
    EXPECT_EQ(reads, 3); // a file that cannot be examined is not read
}

TEST_F(TailCacheTest, AFullCacheIsEmptiedBeforeTheNextStore)
{
    TailCache<QString> cache;
    QStringList paths;
    for (int i = 0; i < 257; ++i)
        paths.append(write(QStringLiteral("f%1").arg(i), "x"));
    int reads = 0;
    const auto read = [&](const QDateTime&) -> std::optional<QString> { return QString::number(++reads); };
    for (int i = 0; i < 256; ++i)
        cache.value(paths[i], read);
    EXPECT_EQ(cache.size(), 256);

    // Replacing the entry of a file it holds still empties it first.
    setModified(paths[0], clock.now().addSecs(-3));
    EXPECT_EQ(cache.value(paths[0], read), QStringLiteral("257"));
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.value(paths[0], read), QStringLiteral("257"));
    EXPECT_EQ(cache.value(paths[1], read), QStringLiteral("258")); // forgotten, read again
}

// ---- project folder names ------------------------------------------------------------

TEST(ProjectSlugTest, EveryCharacterThatIsNoLetterOrDigitBecomesADash)
{
    EXPECT_EQ(ClaudeTurnState::projectSlug("/Users/me/my app_2"), QStringLiteral("-Users-me-my-app-2"));
    EXPECT_EQ(ClaudeTurnState::projectSlug("/home/zoë/проект.v2"), QStringLiteral("-home-zoë-проект-v2"));
    EXPECT_EQ(ClaudeTurnState::projectSlug(QString::fromUtf8("/a/e\xCC\x81")), QString::fromUtf8("-a-e\xCC\x81"));
}

} // namespace
