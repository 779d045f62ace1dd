#include "app/QuitCheck.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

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

TEST(QuitCheckTest, QuitsAtOnceWhenNothingCanBeLost)
{
    ScriptedQuestion question(false);
    EXPECT_EQ(quitCheck(QuitState{}, question), TerminateReply::Now);

    QuitState noWorkspace = started();
    noWorkspace.shelfIsImporting = [] { return false; };
    EXPECT_EQ(quitCheck(noWorkspace, question), TerminateReply::Now);

    QuitState saved = started();
    saved.hasWorkspace = true;
    int flushes = 0;
    saved.flushAndCheckDirty = [&] { ++flushes; return false; };
    EXPECT_EQ(quitCheck(saved, question), TerminateReply::Now);
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(question.asked, 0);
}

TEST(QuitCheckTest, AsksWhileWorkCouldBeLostAndFollowsTheAnswer)
{
    QuitState dropping = started();
    dropping.pendingDropCount = 1;
    dropping.hasWorkspace = true;
    dropping.flushAndCheckDirty = [] { return false; };

    QuitState shelfImporting = started();
    shelfImporting.shelfIsImporting = [] { return true; };

    QuitState dirty = started();
    dirty.hasWorkspace = true;
    dirty.flushAndCheckDirty = [] { return true; };

    QuitState importing = started();
    importing.hasWorkspace = true;
    importing.workspaceIsImporting = [] { return true; };

    for (const QuitState& state : {dropping, shelfImporting, dirty, importing}) {
        ScriptedQuestion keepOpen(false);
        EXPECT_EQ(quitCheck(state, keepOpen), TerminateReply::Cancel);
        EXPECT_EQ(keepOpen.asked, 1);
        ScriptedQuestion quit(true);
        EXPECT_EQ(quitCheck(state, quit), TerminateReply::Now);
    }
}

TEST(QuitCheckTest, TheQuestionKeepsTheAppOpenUnlessQuitWithoutSavingIsClicked)
{
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool quits;
    };
    const auto click = [](const QString& text) {
        return [text](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == text)
                    button->click();
            }
        };
    };
    const Case cases[] = {
        {"return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"keep open", click(QuitQuestion::kKeepOpen), false},
        {"quit without saving", click(QuitQuestion::kQuitWithoutSaving), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->text(), QStringLiteral("Some notes have not been saved"));
            EXPECT_EQ(box->informativeText(), QuitQuestion::kInformative);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            ASSERT_EQ(box->buttons().size(), 2);
            ASSERT_NE(box->defaultButton(), nullptr);
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Keep Open"));
            c.answer(*box);
        });
        QuitQuestionDialog question;
        EXPECT_EQ(question.confirmQuitWithoutSaving(), c.quits);
        EXPECT_TRUE(seen);
    }
}
