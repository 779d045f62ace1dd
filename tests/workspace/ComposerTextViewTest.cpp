#include "workspace/ComposerTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

namespace {

struct ComposerTest : ::testing::Test {
    ComposerTextView view;
    int submits = 0;
    bool submitAnswer = true;
    QList<bool> moves;
    int escapes = 0;
    QStringList reported;

    void SetUp() override
    {
        view.onSubmit = [this] {
            ++submits;
            return submitAnswer;
        };
        view.onMoveOut = [this](bool up) { moves.append(up); };
        view.onEscape = [this] { ++escapes; };
        view.onTextChanged = [this](const QString& text) { reported.append(text); };
        view.resize(300, 80);
    }

    void type(const QString& text) { QTest::keyClicks(&view, text); }
    void caretAt(int position)
    {
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(position);
        view.setTextCursor(cursor);
    }
};

TEST_F(ComposerTest, returnSubmitsAndOnlyAnUnmodifiedOneDoes)
{
    type(QStringLiteral("hello"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(view.text(), QStringLiteral("hello"));

    QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(view.text(), QStringLiteral("hello\n\n"));

    // A refused submit becomes a line break.
    submitAnswer = false;
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(submits, 2);
    EXPECT_EQ(view.text(), QStringLiteral("hello\n\n\n"));
}

TEST_F(ComposerTest, returnWhileAnInputMethodComposesNeverSubmits)
{
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QApplication::sendEvent(&view, &compose);
    ASSERT_TRUE(view.hasMarkedText());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(submits, 0);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_FALSE(view.hasMarkedText());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
}

TEST_F(ComposerTest, arrowsLeaveOnlyAtTheEnds)
{
    view.setText(QStringLiteral("first\nsecond"));
    caretAt(2); // on the first line, not at its start
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_TRUE(moves.isEmpty());
    caretAt(0);
    QTest::keyClick(&view, Qt::Key_Up);
    caretAt(int(view.text().size()));
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(moves, (QList<bool>{true, false}));

    // Without a handler the arrows move as usual.
    view.onMoveOut = nullptr;
    caretAt(0);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_GT(view.textCursor().position(), 0);
}

TEST_F(ComposerTest, escapeIsHandedOnAndDoesNothingWithoutAHandler)
{
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    view.onEscape = nullptr;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    EXPECT_TRUE(escape.isAccepted());
}

TEST_F(ComposerTest, typingReportsWhileOutsideChangesDoNot)
{
    type(QStringLiteral("ab"));
    EXPECT_EQ(reported, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
    const int caret = view.textCursor().position();
    view.setText(QStringLiteral("ab")); // the same text: nothing moves
    EXPECT_EQ(view.textCursor().position(), caret);
    view.setText(QString()); // the draft was cleared after a submit
    EXPECT_TRUE(view.text().isEmpty());
    EXPECT_EQ(reported.size(), 2);
}

TEST_F(ComposerTest, panelKeysPassThrough)
{
    for (const auto& [key, mods] : QList<QPair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_Return, Qt::ControlModifier},
             {Qt::Key_K, Qt::ControlModifier},
             {Qt::Key_W, Qt::ControlModifier},
             {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier}}) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&view, &event);
        EXPECT_FALSE(event.isAccepted()) << key;
    }
    EXPECT_EQ(submits, 0);
}

TEST_F(ComposerTest, pasteTakesTextFirstThenOffersAnImage)
{
    int imagePastes = 0;
    bool taken = true;
    view.onPasteImage = [&] {
        ++imagePastes;
        return taken;
    };
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);

    auto* both = new QMimeData;
    both->setText(QStringLiteral("words"));
    both->setImageData(picture);
    QApplication::clipboard()->setMimeData(both);
    view.paste();
    EXPECT_EQ(view.text(), QStringLiteral("words"));
    EXPECT_EQ(imagePastes, 0);

    auto* image = new QMimeData;
    image->setImageData(picture);
    QApplication::clipboard()->setMimeData(image);
    view.paste();
    EXPECT_EQ(imagePastes, 1);
    EXPECT_EQ(view.text(), QStringLiteral("words"));

    taken = false;
    view.paste();
    EXPECT_EQ(imagePastes, 2);
}

TEST_F(ComposerTest, neverAcceptsDrops)
{
    EXPECT_FALSE(view.acceptDrops());
    EXPECT_FALSE(view.viewport()->acceptDrops());
}

} // namespace
