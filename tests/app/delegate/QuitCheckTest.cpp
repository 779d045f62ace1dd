#include "app/QuitCheck.h"

#include <gtest/gtest.h>

namespace {

class ScriptedQuestion final : public QuitQuestion {
public:
    explicit ScriptedQuestion(bool answer) : m_answer(answer) {}
    bool confirmQuitWithoutSaving() override
    {
        ++asked;
        return m_answer;
    }
    int asked = 0;

private:
    bool m_answer;
};

QuitState started()
{
    QuitState state;
    state.productsStarted = true;
    return state;
}

} // namespace

TEST(QuitCheck, QuitsAtOnceWhenNothingCanBeLost)
{
    ScriptedQuestion question(false);
    EXPECT_EQ(quitCheck(QuitState{}, question), TerminateReply::Now);

    QuitState noWorkspace = started();
    noWorkspace.trayIsImporting = [] { return false; };
    EXPECT_EQ(quitCheck(noWorkspace, question), TerminateReply::Now);

    QuitState saved = started();
    saved.hasWorkspace = true;
    int flushes = 0;
    saved.flushAndCheckDirty = [&] { ++flushes; return false; };
    EXPECT_EQ(quitCheck(saved, question), TerminateReply::Now);
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(question.asked, 0);
}

TEST(QuitCheck, AsksWhileWorkCouldBeLostAndFollowsTheAnswer)
{
    QuitState dropping = started();
    dropping.pendingDropCount = 1;
    dropping.hasWorkspace = true;
    dropping.flushAndCheckDirty = [] { return false; };

    QuitState trayImporting = started();
    trayImporting.trayIsImporting = [] { return true; };

    QuitState dirty = started();
    dirty.hasWorkspace = true;
    dirty.flushAndCheckDirty = [] { return true; };

    QuitState importing = started();
    importing.hasWorkspace = true;
    importing.workspaceIsImporting = [] { return true; };

    for (const QuitState& state : {dropping, trayImporting, dirty, importing}) {
        ScriptedQuestion keepOpen(false);
        EXPECT_EQ(quitCheck(state, keepOpen), TerminateReply::Cancel);
        EXPECT_EQ(keepOpen.asked, 1);
        ScriptedQuestion quit(true);
        EXPECT_EQ(quitCheck(state, quit), TerminateReply::Now);
    }
}
