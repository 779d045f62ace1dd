#include "platform/OverlayWindows.h"
#include "platform/testing/RecordingOverlayWindows.h"
#include "workspace/ComposerTextView.h"
#include "workspace/WorkspacePanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

struct PanelKeysTest : ::testing::Test {
    platform::RecordingOverlayWindows overlay;
    WorkspacePanel panel{QRect(100, 100, 300, 400), overlay};
    QLineEdit* search = nullptr;
    ComposerTextView* composer = nullptr;
    QList<int> offered;
    bool answer = true;

    void SetUp() override
    {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        search = new QLineEdit(content);
        composer = new ComposerTextView(content);
        layout->addWidget(search);
        layout->addWidget(composer);
        panel.setContentView(content);
        panel.keyHandler = [this](QKeyEvent* event) {
            offered.append(event->key());
            return answer;
        };
    }

    bool send(QWidget* target, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
};

TEST_F(PanelKeysTest, keysNoViewTookReachTheHandler)
{
    // The search field leaves Escape and Ctrl+Return alone; the composer passes the panel's keys on.
    EXPECT_TRUE(send(search, Qt::Key_Escape));
    EXPECT_TRUE(send(composer, Qt::Key_Return, Qt::ControlModifier));
    EXPECT_TRUE(send(composer, Qt::Key_K, Qt::ControlModifier));
    EXPECT_EQ(offered, (QList<int>{Qt::Key_Escape, Qt::Key_Return, Qt::Key_K}));

    // Typed text stays in the field.
    send(search, Qt::Key_A, {}, QStringLiteral("a"));
    EXPECT_EQ(search->text(), QStringLiteral("a"));
    EXPECT_EQ(offered.size(), 3);
}

TEST_F(PanelKeysTest, anUnhandledKeyGoesOnAndTheShelfHasNoHandler)
{
    answer = false;
    EXPECT_FALSE(send(&panel, Qt::Key_X, {}, QStringLiteral("x")));
    panel.keyHandler = nullptr;
    EXPECT_FALSE(send(&panel, Qt::Key_Escape));
}

TEST_F(PanelKeysTest, showingPreparesTheWindowForEveryDesktopAndResizeGripsFollowTheEdges)
{
    panel.setResizable(true);
    panel.orderFront();
    EXPECT_GE(overlay.prepareCount, 1);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.contentView()->geometry(), panel.rect());
    panel.resize(320, 420);
    const QWidget* bottomRight = panel.childAt(319, 419);
    ASSERT_NE(bottomRight, nullptr);
    EXPECT_EQ(bottomRight->cursor().shape(), Qt::SizeFDiagCursor);
    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
