#include "NotchTestSupport.h"

#include "ui/NotchAnimation.h"
#include "ui/NotchLayout.h"
#include "notch/MomentView.h"
#include "notch/NotchPanelGeometry.h"
#include "notch/NotchRootView.h"
#include "notch/NotchViewModel.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Timers.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "notch/NotchMomentPrinters.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace NotchLayout;
using namespace notchtest;

namespace {

TEST(NotchAnimationTest, CurvesStartAtTheOldValueAndSettleOnTheTarget)
{
    for (const AnimationCurve* curve : {&NotchAnimation::spring(), &NotchAnimation::reveal(), &NotchAnimation::hover(),
                                        &NotchAnimation::fade(), &NotchAnimation::ring(), &NotchAnimation::conceal()}) {
        AnimatedValue value(10);
        value.animateTo(20, *curve, 100);
        EXPECT_DOUBLE_EQ(value.value(100), 10);
        EXPECT_TRUE(value.isMoving(100.05));
        EXPECT_GT(value.value(100.1), 10);
        EXPECT_FALSE(value.isMoving(105));
        EXPECT_DOUBLE_EQ(value.value(105), 20);
    }
    EXPECT_NEAR(NotchAnimation::progress(NotchAnimation::fade(), 0.08), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(NotchAnimation::progress(NotchAnimation::conceal(), 0.2), 1);

    // A spring of response 0.42 s and damping 0.78 overshoots a little, then settles.
    AnimatedValue spring(0);
    spring.animateTo(1, NotchAnimation::spring(), 0);
    double peak = 0;
    for (double t = 0; t < 2; t += 0.005)
        peak = std::max(peak, spring.value(t));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.05);

    // Retargeting mid-flight continues from the value shown, not from the old start.
    AnimatedValue moving(0);
    moving.animateTo(100, NotchAnimation::spring(), 0);
    const double mid = moving.value(0.1);
    moving.animateTo(0, NotchAnimation::spring(), 0.1);
    EXPECT_NEAR(moving.value(0.1), mid, 1e-9);

    // A delay holds the old value, and none jumps.
    AnimatedValue delayed(0);
    delayed.animateTo(1, NotchAnimation::reveal().delayed(0.18), 0);
    EXPECT_EQ(delayed.value(0.18), 0);
    EXPECT_GT(delayed.value(0.25), 0);
    delayed.animateTo(5, AnimationCurve::none(), 0.3);
    EXPECT_EQ(delayed.value(0.3), 5);
    EXPECT_FALSE(delayed.isMoving(0.3));
}

class NotchRootViewTest : public testing::Test {
protected:
    platform::ManualClock clock{referenceNow()};
    platform::ManualTimerSource timers;
    platform::FakeDesktopSettings desktop;
    NotchViewModel model{referenceNow()};
    std::unique_ptr<NotchRootView> view;

    void SetUp() override
    {
        QList<ProviderSnapshot> rings;
        for (int i = 0; i < 6; ++i)
            rings.append(snapshot(QStringLiteral("p%1").arg(i), {window(QStringLiteral("session"), 0.1 * (i + 1))}));
        model.setEdge(NotchEdge::Top);
        model.setSnapshots(rings);
        view = std::make_unique<NotchRootView>(&model, clock, timers, desktop);
        view->resize(model.panelSize().toSize());
    }

    // Frames after ms of the test's clock: the next tick notices what came to rest; then the
    // last requested frame is painted.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        timers.fire(view->frameInterval());
        QCoreApplication::sendPostedEvents();
    }
    void settle() { advance(5000); }

    QImage render()
    {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view->render(painter);
        return image;
    }
};

TEST_F(NotchRootViewTest, NothingRepaintsWhileIdle)
{
    view->show();
    model.setIsExpanded(true);
    EXPECT_TRUE(view->isTicking());
    settle();
    EXPECT_FALSE(view->isTicking());
    // No frame can come: the view holds no timer.
    EXPECT_EQ(timers.count(), 0);
    const int painted = view->paintCount();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->paintCount(), painted);

    // A working agent keeps its ring's arc turning; Reduce Motion stops it.
    model.setSessions({{QStringLiteral("p1"), {session("a", AgentSession::State::Busy, 0)}}});
    settle();
    EXPECT_TRUE(view->isTicking());
    view->hide();  // a hidden panel asks for no frames, even while an agent works
    EXPECT_FALSE(view->isTicking());
    view->show();
    EXPECT_TRUE(view->isTicking());
    desktop.setReduceMotion(true);
    settle();
    EXPECT_FALSE(view->isTicking());
}

TEST_F(NotchRootViewTest, ReduceMotionMakesChangesImmediateButKeepsTheMomentFade)
{
    view->show();
    desktop.setReduceMotion(true);
    model.setIsExpanded(true);
    EXPECT_FALSE(view->isTicking());
    model.setMoment(NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("checkmark.circle")), QStringLiteral("Done")));
    EXPECT_TRUE(view->isTicking());  // the moment's 0.16 s fade
    advance(200);
    EXPECT_FALSE(view->isTicking());
}

TEST_F(NotchRootViewTest, AMomentFadesOutInTheRoomItWasShownIn)
{
    // A moment too long for the strip's room: when it ends, its text fades out as it was laid
    // out, never wrapped anew into the strip's narrower room over the rings. Three in a row.
    view->show();
    model.setIsExpanded(true);
    settle();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const NotchMoment moment = NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("checkmark.circle")),
                                                     QStringLiteral("Copied the last reply of Refactor the settings window "
                                                                    "storage layer to the clipboard"),
                                                     QStringLiteral("Ready to paste into any application"));
        model.setMoment(moment);
        settle();
        const double shown = model.momentMaxWidth();
        ASSERT_EQ(view->momentWidths(), QList<double>{shown});
        const MomentView::Lines lines = MomentView{moment, shown}.lines();

        model.setMoment(std::nullopt);
        advance(60);  // mid-fade
        ASSERT_EQ(view->momentWidths(), QList<double>{shown});
        EXPECT_LT(model.momentMaxWidth(), shown) << "the strip's room no longer differs from the moment's";
        const MomentView fading{moment, view->momentWidths().first()};
        EXPECT_EQ(fading.lines().title, lines.title);
        settle();
        EXPECT_TRUE(view->momentWidths().isEmpty());
    }
}

TEST_F(NotchRootViewTest, RingsRevealOneAfterTheOtherTheFifthAndLaterTogether)
{
    model.setIsExpanded(true);
    const auto opacityOf = [&](int i) { return view->ringReveal(i); };
    clock.advance(60);  // 0.06 s: rings 0 and 1 have started, 2 onwards not yet
    EXPECT_GT(opacityOf(0), 0);
    EXPECT_GT(opacityOf(1), 0);
    EXPECT_EQ(opacityOf(2), 0);
    clock.advance(120);  // 0.18 s: ring 4 and ring 5 start only now, together
    EXPECT_EQ(opacityOf(4), 0);
    EXPECT_EQ(opacityOf(5), 0);
    clock.advance(40);
    EXPECT_GT(opacityOf(4), 0);
    EXPECT_GT(opacityOf(5), 0);
}

TEST_F(NotchRootViewTest, BodyMorphsFromCollapsedToExpandedAndCardSitsBelowItsRing)
{
    const QSize size = view->size();
    const double margin = cardMargin(NotchEdge::Top, maxCardHeight());
    const auto isBlack = [](QRgb rgb) { return qAlpha(rgb) == 255 && qRed(rgb) == 0; };

    // Collapsed: 84k × 10.4k centred on the strip.
    QImage collapsed = render();
    const int middle = int(margin + model.stripLength() / 2);
    EXPECT_TRUE(isBlack(collapsed.pixel(middle, 2)));
    EXPECT_EQ(qAlpha(collapsed.pixel(middle, int(k(10.4)) + 2)), 0);
    EXPECT_EQ(qAlpha(collapsed.pixel(middle + int(k(42)) + 3, 2)), 0);

    model.setIsExpanded(true);
    model.setHoveredIndex(2);
    clock.advance(5000);
    const QImage expanded = render();
    const double depth = stripDepth(NotchEdge::Top);
    EXPECT_TRUE(isBlack(expanded.pixel(middle, int(depth) - 3)));
    EXPECT_EQ(qAlpha(expanded.pixel(middle, int(depth) + 3)), 0);
    EXPECT_TRUE(isBlack(expanded.pixel(int(margin + 50), 15)));

    // The card hangs below ring 2 with its body from cardBase + tail down.
    const QPointF position = view->cardPosition(2);
    EXPECT_NEAR(position.x(), margin + model.ringCenter(2), 1e-9);
    const double height = model.cardMetrics(2).height;
    const int x = int(position.x());
    const int top = int(std::ceil(model.cardBase() + NotchLayout::tailDepth)) + 1;
    const int bottom = int(std::floor(model.cardBase() + NotchLayout::tailDepth + height)) - 1;
    EXPECT_TRUE(isBlack(expanded.pixel(x - 60, top + 20)));
    EXPECT_EQ(qAlpha(expanded.pixel(x - 60, bottom + 3)), 0);
    EXPECT_LT(bottom + 3, size.height());
}

TEST_F(NotchRootViewTest, RingStartAndBadgeCurve)
{
    EXPECT_NEAR(view->ringStart(), 22.4889 + 38.7350, 1e-3);
    EXPECT_EQ(view->badgeAnimation().kind, AnimationCurve::Kind::Timing);  // folded: the 0.2 s ease-in
    model.setIsExpanded(true);
    EXPECT_NEAR(view->badgeAnimation().delay, 0.18, 1e-12);  // six rings: capped at 180 ms
    model.setSnapshots(model.snapshots().mid(0, 2));
    EXPECT_NEAR(view->badgeAnimation().delay, 0.09, 1e-12);
}

TEST_F(NotchRootViewTest, ARunningViewFollowsTheDesktopsMotionSetting)
{
    view->show();
    model.setIsExpanded(true);
    model.setSessions({{QStringLiteral("p1"), {session("a", AgentSession::State::Busy, 0)}}});
    settle();
    ASSERT_TRUE(view->isTicking());  // the busy ring's arc turns

    // Turned off while running: the looping arc stops without waiting for the model.
    desktop.setReduceMotion(true);
    EXPECT_TRUE(view->reduceMotion());
    EXPECT_FALSE(view->isTicking());
    // A fold now changes at once instead of animating.
    model.setIsExpanded(false);
    EXPECT_FALSE(view->isTicking());

    // On again: motion resumes where there is some.
    model.setIsExpanded(true);
    desktop.setReduceMotion(false);
    EXPECT_FALSE(view->reduceMotion());
    EXPECT_TRUE(view->isTicking());
}

} // namespace

#include "notch/NotchBadges.h"

namespace {

TEST(NotchBadgeTest, ArcQuarterByEdgeAndConvexity)
{
    struct Case {
        NotchEdge edge;
        double plain, convex;
    };
    const Case cases[] = {{NotchEdge::Right, 0.75, 0.25}, {NotchEdge::Left, 0.5, 0.0}, {NotchEdge::Top, 0.5, 0.0},
                          {NotchEdge::Bottom, 0.25, 0.75}};
    for (const Case& c : cases) {
        EXPECT_EQ(NotchBadge({c.edge, false, 10, {}}).arcTrim(), std::make_pair(c.plain, c.plain + 0.25));
        EXPECT_EQ(NotchBadge({c.edge, true, 10, {}}).arcTrim(), std::make_pair(c.convex, c.convex + 0.25));
    }
    EXPECT_NEAR(NotchBadge({NotchEdge::Top, false, k(30.4), {}}).frameSide(), 2 * k(30.4) + k(7.2), 1e-9);
}

TEST_F(NotchRootViewTest, NoCardWhenCollapsedOrOutOfRangeAndNoBadgesWithoutRings)
{
    const auto litBelowStrip = [&] {
        const QImage image = render();
        const int from = int(stripDepth(NotchEdge::Top) + k(11.2) + 2);
        for (int y = from; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
        return false;
    };
    model.setHoveredIndex(1);  // collapsed: no card
    clock.advance(5000);
    EXPECT_FALSE(litBelowStrip());
    model.setIsExpanded(true);
    clock.advance(5000);
    EXPECT_TRUE(litBelowStrip());
    model.setHoveredIndex(6);  // out of range
    clock.advance(5000);
    EXPECT_FALSE(litBelowStrip());

    // The orb's arc at rest: a quarter at its upper left.
    const auto onOrbArc = [&] {
        const QPointF orb = NotchPanelGeometry(model, QSizeF(view->size())).point(model.orbAlongOffset(), model.badgeInset());
        return qAlpha(render().pixel((orb + QPointF(-k(30.4), -k(30.4)) / std::sqrt(2.0)).toPoint()));
    };
    EXPECT_GT(onOrbArc(), 200);

    // No rings: the body still shows, the badges do not.
    model.setSnapshots({});
    clock.advance(5000);
    EXPECT_EQ(onOrbArc(), 0);
    const QImage image = render();
    const double margin = cardMargin(NotchEdge::Top, maxCardHeight());
    EXPECT_EQ(qAlpha(image.pixel(int(margin + model.stripLength() / 2), 5)), 255);
}

} // namespace
