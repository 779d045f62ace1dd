// Claude Code turns as people really run them, replayed line by line into a transcript
// under a live stand-in session (this test's own process and its record in
// ~/.claude/sessions), read by the composed app: interrupts, questions and plans waiting for
// the person, and conversations started with a slash command.

#include "ClaudeLaunch.h"

#include "app/CatalogWiring.h"
#include "app/TurnEvents.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "sessions/ClaudeSessionMonitor.h"
#include "support/WaitFor.h"
#include "usage/UsageState.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace {

using State = AgentSession::State;

class ClaudeLiveTurnTest : public ::testing::Test, protected ClaudeLaunch {
protected:
    void SetUp() override
    {
        launch();
        ASSERT_GE(claudeRing(), 0);
        // Every moment the notch shows, in order, however briefly.
        QObject::connect(delegate->notchModel(), &NotchViewModel::momentChanged, delegate->notchModel(), [this] {
            if (const std::optional<NotchMoment>& moment = delegate->notchModel()->moment())
                moments.append(moment->title + QLatin1Char('|') + moment->detail.value_or(QString()));
        });
    }

    // A new conversation of the stand-in session: its record names it, its transcript is empty.
    void startConversation(const QString& sessionID)
    {
        conversation = sessionID;
        transcript.clear();
        home.write(QStringLiteral(".claude/sessions/%1.json").arg(pid),
                   QStringLiteral(R"({"pid":%1,"sessionId":"%2","cwd":"/work/shop","entrypoint":"cli","updatedAt":%3})")
                       .arg(pid)
                       .arg(sessionID)
                       .arg(services.clock->now().toMSecsSinceEpoch())
                       .toUtf8());
    }

    // Appends lines to the transcript, then lets the monitor's next tick read it. The file is
    // replaced whole, so that a reading under way sees it before or after, never half written.
    void replay(const QByteArray& lines)
    {
        transcript += lines;
        const QString path = home.path() + QStringLiteral("/.claude/projects/-work-shop/") + conversation + QStringLiteral(".jsonl");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(transcript);
        ASSERT_TRUE(file.flush());
        // Changed now, by the app's clock: the running window counts from the file's change.
        ASSERT_TRUE(file.setFileTime(services.clock->now(), QFileDevice::FileModificationTime));
        ASSERT_TRUE(file.commit());
        services.timers->fire(ClaudeSessionMonitor::defaultLivenessInterval);
    }

    std::optional<AgentSession> live() const
    {
        for (const AgentSession& s : delegate->notchModel()->sessions().value(QStringLiteral("claude"))) {
            if (s.id == QStringLiteral("claude.%1").arg(pid) && s.threadID == QStringLiteral("claude:") + conversation)
                return s;
        }
        return std::nullopt;
    }

    // Whether the session reaches the state within a few seconds. The monitor reads off the
    // GUI thread and drops a tick that comes while it reads, so the ticks go on meanwhile.
    bool reads(State state)
    {
        QDeadlineTimer deadline(5'000);
        while (!deadline.hasExpired()) {
            if (waitFor([&] { return live() && live()->state == state; }, 200))
                return true;
            services.timers->fire(ClaudeSessionMonitor::defaultLivenessInterval);
        }
        return false;
    }

    // The announcements since the last call: moments shown, and whether a turn notice is up.
    QStringList announced()
    {
        QStringList out = moments;
        moments.clear();
        if (delegate->notchController()->holds().contains(QStringLiteral("turn")))
            out.append(QStringLiteral("notice"));
        // An announcement's notice or moment ends with its timer, before the next one.
        services.timers->fire(std::chrono::milliseconds(qint64(TurnEvents::noticeDuration * 1000)));
        services.timers->fire(TurnEvents::momentDwell);
        return out;
    }

    QByteArray stamp() const { return services.clock->now().toString(Qt::ISODateWithMs).toUtf8(); }
    void later(qint64 seconds) { services.clock->setNow(services.clock->now().addSecs(seconds)); }

    // Lines as Claude Code 2.1 writes them.
    QByteArray common(const char* type) const
    {
        return QByteArray(R"({"parentUuid":"p","isSidechain":false,"userType":"external","cwd":"/work/shop","sessionId":")")
            + conversation.toUtf8() + R"(","version":"2.1.39","gitBranch":"main","type":")" + type + R"(","uuid":"u",)";
    }
    QByteArray prompt(const QByteArray& content) const
    {
        return common("user") + R"("message":{"role":"user","content":)" + content + R"(},"timestamp":")" + stamp() + "\"}\n";
    }
    QByteArray reply(const QByteArray& block) const
    {
        return common("assistant") + R"("message":{"model":"claude-opus-4-6","id":"msg_01","type":"message","role":"assistant",)"
            R"("content":[)" + block + R"(],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":3,"output_tokens":40}},)"
            R"("requestId":"req_01","timestamp":")" + stamp() + "\"}\n";
    }
    QByteArray toolResult(const char* toolID, const QByteArray& content, bool error = false) const
    {
        return prompt(R"([{"tool_use_id":")" + QByteArray(toolID) + R"(","type":"tool_result","content":)" + content
                      + (error ? R"(,"is_error":true}])" : "}]"));
    }
    QByteArray turnEnd() const
    {
        return common("system") + R"("subtype":"turn_duration","durationMs":21000,"isMeta":false,"timestamp":")" + stamp() + "\"}\n";
    }

    const qint32 pid = qint32(::getpid());
    QString conversation;
    QByteArray transcript;
    QStringList moments;
};

const QByteArray bash = R"({"type":"tool_use","id":"toolu_01B","name":"Bash","input":{"command":"ctest","description":"Run the tests"}})";
const QByteArray askStore =
    R"({"type":"tool_use","id":"toolu_01Q","name":"AskUserQuestion","input":{"questions":[{"question":"Which store should the cache use?",)"
    R"("header":"Store","options":[{"label":"SQLite","description":"One file"},{"label":"Redis","description":"A server"}],)"
    R"("multiSelect":false}]}})";
const QByteArray proposePlan =
    R"({"type":"tool_use","id":"toolu_01P","name":"ExitPlanMode","input":{"plan":"# Cache\n\n1. Add the table\n2. Read through it"}})";

} // namespace

// A turn the person stops, in a tool call or in a reply, reads idle at the next reading and
// announces nothing; a turn that ends on its own still announces "finished".
TEST_F(ClaudeLiveTurnTest, AnInterruptedTurnReadsIdleAtOnceWithNoFinishedNotice)
{
    startConversation(QStringLiteral("7f3c2a10-0000-4000-8000-000000000001"));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        replay(prompt(R"("Run the tests and fix what fails")") + reply(bash));
        ASSERT_TRUE(reads(State::Busy));
        announced();
        later(4);
        replay(toolResult("toolu_01B", R"("The user doesn't want to proceed with this tool use. The tool use was rejected.")", true)
               + prompt(R"([{"type":"text","text":"[Request interrupted by user for tool use]"}])"));
        ASSERT_TRUE(reads(State::Idle));
        EXPECT_TRUE(live()->interrupted);
        EXPECT_EQ(announced(), QStringList{});

        later(10);
        replay(prompt(R"("Explain the failure instead")") + reply(R"({"type":"text","text":"The failure comes from"})"));
        ASSERT_TRUE(reads(State::Busy));
        announced();
        later(2);
        replay(prompt(R"([{"type":"text","text":"[Request interrupted by user]"}])"));
        ASSERT_TRUE(reads(State::Idle));
        EXPECT_EQ(announced(), QStringList{});

        later(10);
        replay(prompt(R"("Then just say hello")") + reply(R"({"type":"text","text":"Hello."})"));
        ASSERT_TRUE(reads(State::Busy));
        announced();
        later(2);
        replay(turnEnd());
        ASSERT_TRUE(reads(State::Idle));
        EXPECT_FALSE(live()->interrupted);
        EXPECT_EQ(announced(), QStringList{QStringLiteral("notice")});
        later(30);
    }
}

// An open question or plan reads waiting and tells the person, however long the answer
// takes; answered, the turn reads working again.
TEST_F(ClaudeLiveTurnTest, AnOpenQuestionOrPlanWaitsForThePersonUntilItIsAnswered)
{
    startConversation(QStringLiteral("7f3c2a10-0000-4000-8000-000000000002"));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        replay(prompt(R"("Add a cache to the price lookup")") + reply(R"({"type":"text","text":"One choice first."})"));
        ASSERT_TRUE(reads(State::Busy));
        announced();
        later(3);
        replay(reply(askStore));
        ASSERT_TRUE(reads(State::Waiting));
        QStringList said = announced();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().startsWith(QStringLiteral("Claude needs you|"))) << said.first().toStdString();

        // A minute without an answer, then more than the ten minutes a running turn gets.
        for (const qint64 wait : {60, 700}) {
            later(wait);
            services.timers->fire(ClaudeSessionMonitor::defaultLivenessInterval);
            ASSERT_TRUE(reads(State::Waiting));
        }
        EXPECT_EQ(announced(), QStringList{});
        replay(toolResult("toolu_01Q",
                          R"("User has answered your questions: \"Which store should the cache use?\"=\"SQLite\". You can now continue.")"));
        ASSERT_TRUE(reads(State::Busy));
        EXPECT_EQ(announced(), QStringList{});

        later(20);
        replay(reply(proposePlan));
        ASSERT_TRUE(reads(State::Waiting));
        said = announced();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().startsWith(QStringLiteral("Claude needs you|")));
        later(45);
        replay(toolResult("toolu_01P", R"("User has approved your plan. You can now start coding.")"));
        ASSERT_TRUE(reads(State::Busy));
        later(30);
        replay(reply(R"({"type":"text","text":"The cache is in."})") + turnEnd());
        ASSERT_TRUE(reads(State::Idle));
        EXPECT_EQ(announced(), QStringList{QStringLiteral("notice")});
        later(30);
    }
}

// A conversation started with a slash command is named as the person typed it: in the
// thread names the notes panel and the tray's working row show, and in the waiting notice.
TEST_F(ClaudeLiveTurnTest, ASlashCommandFirstLineNamesTheConversationWithoutMarkup)
{
    const QStringList commands{QStringLiteral("handgemacht:create-beads"), QStringLiteral("review"),
                               QStringLiteral("frontend:polish")};
    for (int round = 0; round < 3; ++round) {
        const QString& command = commands.at(round);
        SCOPED_TRACE(command.toStdString());
        startConversation(QStringLiteral("7f3c2a10-0000-4000-8000-00000000001%1").arg(round));
        const QString args = round == 1 ? QString() : QStringLiteral("from docs/spec-%1.md").arg(round);
        const QString typed = QLatin1Char('/') + command + (args.isEmpty() ? QString() : QLatin1Char(' ') + args);
        const auto meta = [](QByteArray line) { return line.replace(R"("uuid":"u",)", R"("uuid":"u","isMeta":true,)"); };
        replay(meta(prompt(R"("<local-command-caveat>Caveat: The messages below were generated by the user while running local )"
                           R"(commands. DO NOT respond to these messages or otherwise consider them in your response unless the )"
                           R"(user explicitly asks you to.</local-command-caveat>")"))
               + prompt(QByteArray(R"("<command-message>)") + command.toUtf8() + R"(</command-message>\n<command-name>/)"
                        + command.toUtf8() + R"(</command-name>\n<command-args>)" + args.toUtf8() + R"(</command-args>")")
               + meta(prompt(R"([{"type":"text","text":"# Steps\n\nRead the design notes, then cut them into small pieces."}])"))
               + reply(R"({"type":"text","text":"Reading the design notes."})"));
        ASSERT_TRUE(reads(State::Busy));
        // The catalog's next reading names the conversation; until then the live session's name stands.
        const QString thread = QStringLiteral("claude:") + conversation;
        const auto named = [&] { return delegate->notchModel()->threadNames().value(thread) == typed; };
        QDeadlineTimer deadline(5'000);
        while (!named() && !deadline.hasExpired()) {
            services.timers->fire(CatalogWiring::refreshInterval);
            (void)waitFor(named, 200);
        }
        EXPECT_EQ(delegate->notchModel()->threadNames().value(thread), typed);
        bool rowShown = false;
        for (const WorkingThread& row : UsageState::workingThreads(
                 delegate->notchModel()->sessions().value(QStringLiteral("claude")), delegate->notchModel()->threadNames())) {
            EXPECT_FALSE(row.name.contains(QLatin1Char('<'))) << row.name.toStdString();
            rowShown = rowShown || row.name == typed;
        }
        EXPECT_TRUE(rowShown);
        announced();

        // The waiting notice names the conversation the same way.
        later(5);
        replay(reply(askStore));
        ASSERT_TRUE(reads(State::Waiting));
        EXPECT_EQ(announced(), QStringList{QStringLiteral("Claude needs you|") + typed});
        later(60);
    }
}
