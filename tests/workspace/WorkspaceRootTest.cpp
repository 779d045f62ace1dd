#include "ui/Palette.h"
#include "platform/DesktopSettings.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "workspace/BrowseRow.h"
#include "workspace/ElidedLabel.h"
#include "workspace/PanelMotion.h"
#include "workspace/SendBar.h"
#include "workspace/WorkspaceAppearance.h"
#include "workspace/WorkspaceRoot.h"
#include "workspace/WorkspacePrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

using Dir = NotchEdge::TooltipDirection;

struct TailCase {
    const char* name;
    std::optional<PanelTail> tail;
    QRectF card;
    QRectF tail_;
};

void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << c.name;
}

class CardLayoutTest : public ::testing::TestWithParam<TailCase> {
protected:
    void SetUp() override { desktop.setReduceMotion(true); }
    platform::FakeDesktopSettings desktop;
};

TEST_P(CardLayoutTest, marginAndTailFollowTheTail)
{
    const TailCase& c = GetParam();
    WorkspaceAppearance appearance;
    appearance.setShown(true);
    appearance.setTail(c.tail);
    auto* body = new QWidget;
    WorkspaceRoot root(&appearance, body, desktop);
    root.resize(300, 400);
    root.show();
    EXPECT_EQ(root.cardRect(), c.card);
    EXPECT_EQ(root.tailRect(), c.tail_);
    EXPECT_EQ(body->geometry(), c.card.toAlignedRect());
}

constexpr double d = 1100.0 / 39.0;
constexpr double half = 1276.0 / 78.0;

INSTANTIATE_TEST_SUITE_P(
    Tails, CardLayoutTest,
    ::testing::Values(TailCase{"none", std::nullopt, QRectF(0, 0, 300, 400), QRectF()},
                      TailCase{"leading", PanelTail{Dir::Leading, 100}, QRectF(0, 0, 300 - d, 400),
                               QRectF(300 - d, 100 - half, d, 2 * half)},
                      TailCase{"trailing", PanelTail{Dir::Trailing, 50}, QRectF(d, 0, 300 - d, 400),
                               QRectF(0, 50 - half, d, 2 * half)},
                      TailCase{"up", PanelTail{Dir::Up, 150}, QRectF(0, 0, 300, 400 - d),
                               QRectF(150 - half, 400 - d, 2 * half, d)},
                      TailCase{"down", PanelTail{Dir::Down, 150}, QRectF(0, d, 300, 400 - d),
                               QRectF(150 - half, 0, 2 * half, d)}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST(CardBorderTest, greenAndTwoWideWhileADragIsOver)
{
    platform::FakeDesktopSettings desktop;
    desktop.setReduceMotion(true);
    WorkspaceAppearance appearance;
    WorkspaceRoot root(&appearance, new QWidget, desktop);
    EXPECT_EQ(root.borderColor(), Palette::grey48());
    EXPECT_DOUBLE_EQ(root.borderWidth(), 1);
    appearance.setDropTarget(true);
    EXPECT_EQ(root.borderColor(), Palette::green());
    EXPECT_DOUBLE_EQ(root.borderWidth(), 2);
    appearance.setDropTarget(false);
    EXPECT_DOUBLE_EQ(root.borderWidth(), 1);
}

TEST(CardScaleTest, hiddenIsSmallerAndShowingAnimatesToFull)
{
    platform::FakeDesktopSettings desktop;
    WorkspaceAppearance appearance;
    WorkspaceRoot root(&appearance, new QWidget, desktop);
    root.resize(300, 400);
    root.show();
    EXPECT_DOUBLE_EQ(root.scale(), WorkspaceRoot::hiddenScale);
    appearance.setShown(true, AnimationCurve::spring(0.42, 0.78));
    EXPECT_TRUE(root.isAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.isAnimating(); }, 3000));
    EXPECT_NEAR(root.scale(), 1.0, 1e-3);
    EXPECT_EQ(root.body()->geometry(), QRect(0, 0, 300, 400));
}

TEST(CardScaleTest, comesToRestAtOnceWhenTheDesktopTurnsMotionOffMidway)
{
    platform::FakeDesktopSettings desktop;
    WorkspaceAppearance appearance;
    WorkspaceRoot root(&appearance, new QWidget, desktop);
    root.resize(300, 400);
    root.show();
    appearance.setShown(true, AnimationCurve::spring(0.42, 0.78));
    appearance.setDropTarget(true);
    ASSERT_TRUE(root.isAnimating());
    root.scaleMotion().setCurrentTime(40);
    ASSERT_LT(root.scale(), 1.0);

    desktop.setReduceMotion(true);
    EXPECT_FALSE(root.isAnimating());
    EXPECT_DOUBLE_EQ(root.scale(), 1.0);
    EXPECT_DOUBLE_EQ(root.borderWidth(), 2);
    EXPECT_EQ(root.body()->geometry(), QRect(0, 0, 300, 400));
    // While it stays off, hiding and a drag leaving change at once.
    appearance.setShown(false, AnimationCurve::spring(0.42, 0.78));
    appearance.setDropTarget(false);
    EXPECT_FALSE(root.isAnimating());
    EXPECT_DOUBLE_EQ(root.scale(), WorkspaceRoot::hiddenScale);
    EXPECT_DOUBLE_EQ(root.borderWidth(), 1);
}

TEST(SendBarTest, oneButtonPerDestinationWithTheLastRingedAndLiveNamed)
{
    SendBar bar;
    QStringList sent;
    bar.onSend = [&](const QString& id) { sent.append(id); };
    bar.setItems({{QStringLiteral("codex"), QStringLiteral("Codex"), ProviderGlyph::OpenAI, true},
                  {QStringLiteral("claude"), QStringLiteral("Claude"), ProviderGlyph::Claude, false}},
                 QStringLiteral("claude"));
    ASSERT_EQ(bar.buttons().size(), 2);
    EXPECT_FALSE(bar.buttons().at(0)->isLast());
    EXPECT_TRUE(bar.buttons().at(1)->isLast());
    EXPECT_EQ(bar.buttons().at(0)->toolTip(), QStringLiteral("Send to Codex, where it is running"));
    EXPECT_EQ(bar.buttons().at(1)->toolTip(), QStringLiteral("Send to Claude"));
    bar.buttons().at(0)->click();
    EXPECT_EQ(sent, QStringList{QStringLiteral("codex")});

    bar.setItems({}, std::nullopt);
    EXPECT_TRUE(bar.buttons().isEmpty());
    auto* hint = bar.findChild<QLabel*>(QStringLiteral("sendAgainHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->toolTip(), QStringLiteral("Send to the last agent again"));
}

TEST(BrowseRowTest, badgeJumpAndClick)
{
    int clicks = 0;
    int jumps = 0;
    BrowseRow one(QStringLiteral("fix tests"), QStringLiteral("just now"), 1, AgentSession::State::Waiting,
                  [&] { ++jumps; }, [&] { ++clicks; }, {});
    one.resize(300, 40);
    ASSERT_NE(one.badge(), nullptr);
    EXPECT_EQ(one.badge()->toolTip(), QStringLiteral("1 note"));
    ASSERT_NE(one.jumpButton(), nullptr);
    EXPECT_EQ(one.jumpButton()->toolTip(), QStringLiteral("Go to this conversation"));
    one.jumpButton()->click();
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&one, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);

    BrowseRow none(QStringLiteral("repo"), QString(), 0, BrowseRow::Symbol{QStringLiteral("folder")}, {}, [] {}, {});
    EXPECT_EQ(none.badge(), nullptr);
    EXPECT_EQ(none.jumpButton(), nullptr);
    BrowseRow many(QStringLiteral("repo"), QString(), 12, BrowseRow::Live{}, {}, [] {}, {});
    EXPECT_EQ(many.badge()->toolTip(), QStringLiteral("12 notes"));
}

TEST(BrowseRowTest, aLongTitleIsShortenedInTheMiddleAndTheBadgeStays)
{
    const QString title = QStringLiteral("/home/me/src/a-project-whose-folder-name-is-far-too-long/backend-service");
    BrowseRow row(title, QStringLiteral("3 threads"), 4, BrowseRow::Symbol{QStringLiteral("folder")}, {}, [] {}, {});
    row.resize(240, 44);
    row.show();
    QApplication::processEvents();
    const QString shown = row.titleLabel()->shownText();
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    ASSERT_GT(cut, 0) << shown.toStdString();
    EXPECT_TRUE(title.startsWith(shown.left(cut)));
    EXPECT_TRUE(title.endsWith(shown.mid(cut + 1)));
    EXPECT_FALSE(shown.mid(cut + 1).isEmpty());
    const QRect label(row.titleLabel()->mapTo(&row, QPoint()), row.titleLabel()->size());
    EXPECT_LT(label.right(), row.badge()->geometry().left());
    EXPECT_TRUE(row.badge()->isVisible());
}

} // namespace

TEST(CardTailTest, aTailTakenAwayFadesWhileItsStripClosesAtOnceWithReducedMotion)
{
    platform::FakeDesktopSettings desktop;
    WorkspaceAppearance appearance;
    appearance.setShown(true);
    appearance.setTail(PanelTail{Dir::Leading, 100});
    auto* body = new QWidget;
    WorkspaceRoot root(&appearance, body, desktop);
    root.resize(300, 400);

    appearance.setTail(std::nullopt, AnimationCurve::easeInOut(0.16));
    EXPECT_TRUE(root.isAnimating());
    EXPECT_DOUBLE_EQ(root.tailPresence(), 1.0);
    root.tailMotion().setCurrentTime(80);
    EXPECT_NEAR(root.tailPresence(), 0.5, 0.01);
    EXPECT_NEAR(root.cardRect().width(), 300 - d / 2, 0.5);
    // The fading tail stays against the card's side.
    EXPECT_NEAR(root.tailRect().left(), root.cardRect().right(), 1e-9);
    root.tailMotion().setCurrentTime(170);
    EXPECT_FALSE(root.isAnimating());
    EXPECT_EQ(root.cardRect(), QRectF(0, 0, 300, 400));
    EXPECT_TRUE(root.tailRect().isEmpty());
    EXPECT_EQ(body->geometry(), QRect(0, 0, 300, 400));

    // A new tail stands at once.
    appearance.setTail(PanelTail{Dir::Up, 120});
    EXPECT_FALSE(root.isAnimating());
    EXPECT_EQ(root.cardRect(), QRectF(0, 0, 300, 400 - d));

    desktop.setReduceMotion(true);
    appearance.setTail(std::nullopt, AnimationCurve::easeInOut(0.16));
    EXPECT_FALSE(root.isAnimating());
    EXPECT_EQ(root.cardRect(), QRectF(0, 0, 300, 400));
}
