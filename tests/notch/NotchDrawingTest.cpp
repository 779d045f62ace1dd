#include "NotchTestSupport.h"

#include "ui/Palette.h"
#include "notch/MomentView.h"
#include "ui/NotchLayout.h"
#include "ui/NotchShapes.h"
#include "ui/ProviderRing.h"
#include "ui/StatusRing.h"
#include "notch/TooltipCard.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "notch/NotchMomentPrinters.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace NotchLayout;
using namespace notchtest;
using Direction = NotchEdge::TooltipDirection;

namespace {

QImage canvas(QSizeF size)
{
    QImage image(size.toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

struct RingCase {
    const char* name;
    std::optional<double> fraction;
    bool blocked;
    QColor color;
    std::optional<UsageBand> band;
    double clamped;
    double glyphOpacity;
};

TEST(ProviderRingTest, ColoursBandsAndGlyphOpacity)
{
    const RingCase cases[] = {
        {"0.2", 0.2, false, Palette::green(), UsageBand::Ample, 0.2, 1},
        {"0.5", 0.5, false, Palette::yellow(), UsageBand::Watch, 0.5, 1},
        {"0.7", 0.7, false, Palette::orange(), UsageBand::Critical, 0.7, 1},
        {"1.0", 1.0, false, Palette::orange(), UsageBand::Exhausted, 1.0, 0.35},
        {"1.3", 1.3, false, Palette::orange(), UsageBand::Exhausted, 1.0, 0.35},
        {"-0.2", -0.2, false, Palette::green(), UsageBand::Ample, 0.0, 1},
        {"blocked 0.2", 0.2, true, Palette::orange(), UsageBand::Exhausted, 0.2, 0.35},
        {"blocked, no fraction", std::nullopt, true, Palette::orange(), std::nullopt, 0.0, 0.35},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProviderRing ring;
        ring.usedFraction = c.fraction;
        ring.isBlocked = c.blocked;
        EXPECT_EQ(ring.arcColor(), c.color);
        EXPECT_EQ(ring.band(), c.band);
        EXPECT_DOUBLE_EQ(ring.clampedFraction(), c.clamped);
        EXPECT_DOUBLE_EQ(ring.glyphOpacity(), c.glyphOpacity);
    }
}

TEST(ProviderRingTest, InputsFromASnapshot)
{
    const ProviderRing empty = ProviderRing::from(snapshot(QStringLiteral("a")));
    EXPECT_FALSE(empty.usedFraction);
    EXPECT_TRUE(empty.isStale);
    EXPECT_EQ(ProviderRingPainter::cellLabel(snapshot(QStringLiteral("a"))), QStringLiteral("—"));

    ProviderSnapshot missing = snapshot(QStringLiteral("b"), {window(QStringLiteral("session"), 0.4)});
    missing.headlineID = QStringLiteral("weekly");
    const ProviderRing noHeadline = ProviderRing::from(missing);
    EXPECT_FALSE(noHeadline.usedFraction);
    EXPECT_FALSE(noHeadline.isStale);
    EXPECT_EQ(ProviderRingPainter::cellLabel(missing), QStringLiteral("—"));

    const auto stale = snapshot(QStringLiteral("c"), {window(QStringLiteral("session"), 0.4)},
                                ProviderStatus::stale(referenceNow().addSecs(-60)));
    EXPECT_TRUE(ProviderRing::from(stale).isStale);
    EXPECT_EQ(ProviderRingPainter::cellLabel(stale), QStringLiteral("40%"));

    const auto idle = ActivitySummary::make({session("x", AgentSession::State::Idle, 0)});
    EXPECT_FALSE(ProviderRing::from(stale, idle).showsActivity());
    EXPECT_FALSE(ProviderRing::from(stale, std::nullopt).showsActivity());
    EXPECT_TRUE(ProviderRing::from(stale, ActivitySummary::make({session("x", AgentSession::State::Busy, 0)})).showsActivity());
}

// A stale ring draws track, arc and glyph at 0.45; the activity arc stays at full strength.
TEST(ProviderRingTest, StaleRingIsDimmedButItsActivityArcIsNot)
{
    const auto working = ActivitySummary::make({session("x", AgentSession::State::Busy, 0)});
    const auto alphaAt = [&](bool stale, QPointF point) {
        ProviderRing ring;
        ring.usedFraction = 0.1;
        ring.isStale = stale;
        ring.activity = working;
        QImage image = canvas(QSizeF(44, 44));
        QPainter painter(&image);
        ProviderRingPainter::paintRing(painter, QPointF(0, 0), ring, RingFrame::at(ring, 0, true));
        painter.end();
        return qAlpha(image.pixel(point.toPoint()));
    };
    const QPointF track(40, 22);  // on the grey track at three o'clock, past the short arc
    EXPECT_EQ(alphaAt(false, track), 255);
    EXPECT_NEAR(alphaAt(true, track), 0.45 * 255, 3);
    const QPointF activity(31, 31);  // pixel centre 13.4 px from the middle, on the still quarter arc (3 to 6 o'clock)
    EXPECT_EQ(alphaAt(true, activity), 255);
}

TEST(ProviderRingTest, RefreshShrinksAndTurnsOnceOnlyOnAChangeToRefreshing)
{
    ProviderRing ring;
    ring.usedFraction = 0.3;
    ring.isRefreshing = true;
    RingMotion first(ring);  // refreshing on first appearance: shrunk, no turn
    EXPECT_DOUBLE_EQ(first.frame(0, 0, false).scale, 0.93);
    EXPECT_FALSE(first.isMoving(0));

    ring.isRefreshing = false;
    RingMotion motion(ring);
    ring.isRefreshing = true;
    motion.update(ring, 10, false);
    EXPECT_TRUE(motion.isMoving(10.5));
    EXPECT_NEAR(motion.frame(20, 0, false).spin, 360, 1e-9);
    EXPECT_NEAR(motion.frame(20, 0, false).scale, 0.93, 1e-6);

    RingMotion still(ProviderRing{});
    ring.isRefreshing = true;
    still.update(ring, 10, true);  // Reduce Motion: the shrink remains, the turn does not
    EXPECT_EQ(still.frame(20, 0, true).spin, 0);
    EXPECT_NEAR(still.frame(20, 0, true).scale, 0.93, 1e-6);
}

TEST(TooltipCardTest, AgeNote)
{
    TooltipCard card;
    card.now = referenceNow();
    card.snapshot = snapshot(QStringLiteral("a"), {window(QStringLiteral("session"), 0.2)},
                             ProviderStatus::stale(referenceNow().addSecs(-30)));
    EXPECT_EQ(card.ageNote(), QStringLiteral("just now"));
    card.snapshot.status = ProviderStatus::stale(referenceNow().addSecs(-7200));
    EXPECT_EQ(card.ageNote(), QStringLiteral("2 hr ago"));
    card.snapshot.status = ProviderStatus::stale(distantPast());
    EXPECT_FALSE(card.ageNote());
    card.snapshot.windows.clear();
    card.snapshot.status = ProviderStatus::stale(referenceNow().addSecs(-7200));
    EXPECT_FALSE(card.ageNote());
}

TEST(TooltipCardTest, ShellAndTailGeometry)
{
    TooltipCard card;
    card.now = referenceNow();
    card.snapshot = snapshot(QStringLiteral("a"), {window(QStringLiteral("session"), 0.2)});
    const double h = card.cardHeight();
    card.direction = Direction::Leading;
    EXPECT_NEAR(card.shellSize().width(), cardWidth + tailDepth, 1e-9);
    const QPainterPath leading = TooltipTail{Direction::Leading}.path(card.tailRectInShell());
    EXPECT_NEAR(leading.elementAt(1).x, cardWidth + tailDepth, 1e-9);  // the tip, on the tail's right edge
    EXPECT_NEAR(leading.elementAt(1).y, card.shellSize().height() / 2, 1e-9);

    card.direction = Direction::Down;
    EXPECT_NEAR(card.shellSize().height(), h + tailDepth, 1e-9);
    EXPECT_NEAR(card.cardRectInShell().y(), tailDepth, 1e-9);
    const QPainterPath down = TooltipTail{Direction::Down}.path(card.tailRectInShell());
    EXPECT_NEAR(down.elementAt(1).y, 0, 1e-9);  // points up, out of the card's top

    // One more window adds exactly a window row and its gap.
    card.snapshot.windows.append(window(QStringLiteral("weekly"), 0.9));
    EXPECT_NEAR(card.cardHeight() - h, windowRowHeight() + k(8), 1e-9);
}

struct CardCase {
    const char* name;
    int windows;
    bool block;
    bool notes;
    int threads;
    int dropRows;  // > 0: the drop card
    bool notice = false;
};

// The card is drawn offscreen; its black body must end exactly at the
// computed height, its last content line must end at the bottom inset, and
// the view model must compute the same height.
TEST(TooltipCardTest, RenderedCardMatchesItsComputedHeight)
{
    const CardCase cases[] = {
        {"one window", 1, false, false, 0, 0},
        {"status message, notes", 0, false, true, 0, 0},
        {"block and two windows, three threads", 2, true, true, 3, 0},
        {"four windows, five threads", 4, false, true, 5, 0},
        {"drop card, three rows", 1, false, true, 0, 3},
        {"drop card, nine rows", 1, false, true, 0, 9},
        {"two windows and a notice", 2, false, false, 0, 0, true},
        {"one window, a notice, notes", 1, false, true, 0, 0, true},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        NotchViewModel model(referenceNow());
        ProviderSnapshot s = snapshot(QStringLiteral("p0"));
        s.displayName = QStringLiteral("Claude");
        for (int i = 0; i < c.windows; ++i)
            s.windows.append(window(i == 0 ? QStringLiteral("session") : QStringLiteral("w%1").arg(i), 0.3 + 0.2 * i,
                                    referenceNow().addSecs(3600)));
        if (c.block)
            s.block = UsageBlock{QStringLiteral("Usage is paused for this account while the limit resets"), std::nullopt};
        if (c.notice)
            s.notice = QStringLiteral("Renewed the Claude Code login but couldn't save it for Claude Code. Run `claude` "
                                      "once to sign it in again, then retry.");
        QList<AgentSession> busy;
        for (int i = 0; i < std::max(c.threads, c.dropRows); ++i)
            busy.append(session(QString::number(i), AgentSession::State::Busy, i));
        model.setSnapshots({s});
        model.setShowsNotes(c.notes);
        model.setSessions({{QStringLiteral("p0"), busy.mid(0, c.threads)}});
        if (c.dropRows > 0) {
            model.setSessions({{QStringLiteral("p0"), busy}});
            model.setIsDragging(true);
            model.setDropTargetIndex(0);
            model.setDropRows(model.makeDropRows(QStringLiteral("p0")));
        }

        TooltipCard card{s, referenceNow(), Direction::Down, c.notes, model.workingThreads(s.id), model.isDropTarget(0),
                         std::nullopt, model.dropRows(), std::nullopt};
        const double height = card.cardHeight();
        EXPECT_NEAR(height, model.cardMetrics(0).height, 1e-9);

        QImage image = canvas(card.shellSize());
        QPainter painter(&image);
        card.paint(painter, QPointF(0, 0), 0, true);
        painter.end();

        // The body: black down to the computed bottom, in the middle column.
        const int x = int(cardWidth / 2);
        int last = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 127)
                last = y;
        }
        EXPECT_NEAR(last + 1, tailDepth + height, 1.0);

        // The lowest lit pixel of the content lies on the last line above the bottom inset.
        int lowestLit = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int px = 0; px < image.width(); ++px) {
                const QRgb rgb = image.pixel(px, y);
                if (qAlpha(rgb) > 0 && qMax(qRed(rgb), qMax(qGreen(rgb), qBlue(rgb))) > 60)
                    lowestLit = y;
            }
        }
        const double contentBottom = tailDepth + height - cardInset;
        EXPECT_LE(lowestLit, contentBottom + 1);
        EXPECT_GE(lowestLit, contentBottom - detailLineHeight());
    }
}

TEST(NotchShapesTest, OutlineRadiiFollowTheBox)
{
    // A collapsed notch 84k × 10.4k on the top edge: every radius is half the depth.
    const QRectF box(10, 0, k(84), k(10.4));
    const QPainterPath path = SideNotchShape{NotchEdge::Top, std::nullopt, k(41.2), k(31.52)}.path(box);
    EXPECT_NEAR(path.boundingRect().left(), box.left(), 1e-6);
    EXPECT_NEAR(path.boundingRect().right(), box.right(), 1e-6);
    EXPECT_NEAR(path.boundingRect().height(), box.height(), 1e-6);
    // It starts at the screen edge at the strip's start and runs into the screen.
    EXPECT_NEAR(path.elementAt(0).x, box.left(), 1e-6);
    EXPECT_NEAR(path.elementAt(0).y, box.top(), 1e-6);

    for (NotchEdge edge : NotchEdge::allCases()) {
        const QRectF rect(5, 7, edge.isSide() ? 70 : 300, edge.isSide() ? 300 : 70);
        const QPainterPath outline = SideNotchShape{edge, std::nullopt, k(41.2), k(31.52)}.path(rect);
        EXPECT_TRUE(rect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(outline.boundingRect())) << edge.rawValue().toStdString();
        EXPECT_TRUE(outline.contains(rect.center()));
    }

    // No flare: the outline begins and ends in the box's screen-side corners.
    const QPainterPath flat = SideNotchShape{NotchEdge::Right, std::nullopt, 0, 10}.path(QRectF(0, 0, 30, 100));
    EXPECT_EQ(flat.elementAt(0).x, 30);
    EXPECT_EQ(flat.elementAt(0).y, 0);
    EXPECT_TRUE(flat.contains(QPointF(29, 1)));
    EXPECT_FALSE(flat.contains(QPointF(1, 1)));  // the rounded inner corner
}

TEST(StatusRingTest, WallClockLoopsAgreeAcrossViews)
{
    const double t = 1'000'000.0;
    EXPECT_NEAR(std::fmod(StatusRing::busyRotation(t + 0.7) - StatusRing::busyRotation(t) + 360, 360), 180, 1e-6);
    EXPECT_NEAR(StatusRing::busyRotation(t + 1.4), StatusRing::busyRotation(t), 1e-6);
    EXPECT_EQ(TallyvaneBrandMark::phase(t, true), 0);
    const double moved = TallyvaneBrandMark::phase(t + 0.55, false) - TallyvaneBrandMark::phase(t, false);
    EXPECT_NEAR(std::fmod(moved + 360, 360), 180, 1e-6);
    EXPECT_TRUE(StatusRing::isMoving(AgentSession::State::Busy, false));
    EXPECT_FALSE(StatusRing::isMoving(AgentSession::State::Busy, true));
    EXPECT_FALSE(StatusRing::isMoving(AgentSession::State::Waiting, false));
    EXPECT_NEAR(wallClockSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)), 60, 1e-9);
}

TEST(StatusRingTest, BrandMarkDrawing)
{
    EXPECT_FALSE(drawBrandMark(nullptr, true, 0));
    QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter idle;
    EXPECT_FALSE(drawBrandMark(&idle, false, 0));  // not active
    QPainter painter(&image);
    EXPECT_TRUE(drawBrandMark(&painter, true, 0));
    painter.end();
    EXPECT_GT(qAlpha(image.pixel(9, 1)), 0);  // the ring at the top
    const QPainterPath ring = TallyvaneBrandMark::ringPath();
    EXPECT_EQ(ring.elementCount(), 101);
    EXPECT_NEAR(ring.elementAt(100).x, 50 + 42 * std::cos(-372 * M_PI / 180), 1e-3);
}

TEST(StatusRingTest, AnyAgentWorking)
{
    const QHash<QString, QList<AgentSession>> sessions{
        {QStringLiteral("claude"), {session("a", AgentSession::State::Idle, 0)}},
        {QStringLiteral("codex"), {session("b", AgentSession::State::Busy, 0)}},
    };
    EXPECT_TRUE(anyAgentWorking(sessions, {QStringLiteral("codex")}));
    EXPECT_FALSE(anyAgentWorking(sessions, {QStringLiteral("claude")}));
    EXPECT_FALSE(anyAgentWorking(sessions, {}));
    EXPECT_FALSE(anyAgentWorking({}, {QStringLiteral("codex")}));
}

TEST(MomentViewTest, DetailAndWidth)
{
    const auto mark = NotchMoment::Mark::numeral(QStringLiteral("3"));
    const MomentView none{NotchMoment::make(mark, QStringLiteral("Space 3")), 200};
    const MomentView empty{NotchMoment::make(mark, QStringLiteral("Space 3"), QString()), 200};
    EXPECT_EQ(none.size(), empty.size());
    const MomentView two{NotchMoment::make(mark, QStringLiteral("Space 3"), QStringLiteral("Terminal · myrepo")), 200};
    EXPECT_GT(two.size().height(), none.size().height() - 1e-9);
    // A title too long for the width takes a second line, and only then is cut.
    const MomentView longTitle{NotchMoment::make(mark, QString(80, QLatin1Char('W'))), 120};
    EXPECT_LE(longTitle.size().width(), 120 + 1e-9);
    EXPECT_EQ(longTitle.lines().title.size(), 2);
    EXPECT_TRUE(longTitle.lines().elided);
    EXPECT_GT(longTitle.size().height(), none.size().height());
    // Identities differ for the same texts.
    EXPECT_NE(NotchMoment::make(mark, QStringLiteral("a")), NotchMoment::make(mark, QStringLiteral("a")));
}

} // namespace

namespace {

TEST(BrandMarkViewTest, TicksOnlyWhileWorkingWithMotion)
{
    platform::ManualClock clock;
    platform::FakeDesktopSettings desktop;
    TallyvaneBrandMarkView view(clock, desktop);
    EXPECT_FALSE(view.isTicking());
    view.setWorking(true);
    EXPECT_TRUE(view.isTicking());
    desktop.setReduceMotion(true);
    EXPECT_FALSE(view.isTicking());
    desktop.setReduceMotion(false);
    EXPECT_TRUE(view.isTicking());
    view.setWorking(false);
    EXPECT_FALSE(view.isTicking());

    // A still mark never turns.
    TallyvaneBrandMarkView still;
    still.setWorking(true);
    EXPECT_FALSE(still.isTicking());
}

TEST(SmallRingTest, DrawsTheNotchRingScaledIntoItsSquare)
{
    SmallRing small{snapshot(QStringLiteral("a"), {window(QStringLiteral("session"), 0.3)}), std::nullopt, 22};
    EXPECT_FALSE(small.ring().isRefreshing);
    QImage image = canvas(QSizeF(44, 44));
    QPainter painter(&image);
    small.paint(painter, QPointF(0, 0), RingFrame::at(small.ring(), 0, true));
    painter.end();
    EXPECT_GT(qAlpha(image.pixel(20, 11)), 0);  // the track at half size, three o'clock
    EXPECT_EQ(qAlpha(image.pixel(30, 30)), 0);  // nothing beyond the 22 px square
}

} // namespace

namespace {

struct BarCase {
    const char* name;
    std::optional<double> fraction;
    QColor start;  // at the bar's start (black: no bar)
    QColor end;    // at the bar's end
};

// The bar of a one-window card, sampled at its start and end.
TEST(TooltipCardTest, UsageBarFillAndColour)
{
    const BarCase cases[] = {
        {"0: a green dot", 0.0, Palette::green(), Palette::grey45()},
        {"0.5: yellow", 0.5, Palette::yellow(), Palette::grey45()},
        {"0.7: orange", 0.7, Palette::orange(), Palette::grey45()},
        {"1.3: full-width orange", 1.3, Palette::orange(), Palette::orange()},
        {"none: no bar", std::nullopt, Palette::black(), Palette::black()},
    };
    EXPECT_NEAR(TooltipCard::barFillWidth(0), k(4.2), 1e-9);
    EXPECT_NEAR(TooltipCard::barFillWidth(0.001), k(4.2), 1e-9);
    EXPECT_NEAR(TooltipCard::barFillWidth(1.3), contentWidth, 1e-9);
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        TooltipCard card;
        card.now = referenceNow();
        card.showsNotes = false;
        card.snapshot = snapshot(QStringLiteral("a"), {window(QStringLiteral("session"), c.fraction)});
        QImage image = canvas(card.shellSize());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        card.paint(painter, QPointF(0, 0), 0, true);
        painter.end();
        const double barMiddle = tailDepth + cardInset + std::max(titleLineHeight(), k(18.4)) + k(8.4)
                                 + detailLineHeight() + k(6.72) + k(4.2) / 2;
        const QColor start = image.pixelColor(int(cardInset + 2), int(barMiddle));
        const QColor end = image.pixelColor(int(cardInset + contentWidth - 3), int(barMiddle));
        EXPECT_EQ(start.rgb(), c.start.rgb());
        EXPECT_EQ(end.rgb(), c.end.rgb());
    }
}

TEST(TooltipCardTest, ApproximateSummaryOnlyWithAFractionThatIsNotOfficial)
{
    const LimitWindow w = window(QStringLiteral("session"), 0.42);
    EXPECT_EQ(TooltipCard::summaryText(w, Fidelity::Derived), QStringLiteral("~") + w.summary());
    EXPECT_EQ(TooltipCard::summaryText(w, Fidelity::Manual), QStringLiteral("~") + w.summary());
    EXPECT_EQ(TooltipCard::summaryText(w, Fidelity::Official), w.summary());
    EXPECT_EQ(TooltipCard::summaryText(window(QStringLiteral("session"), std::nullopt), Fidelity::Derived),
              window(QStringLiteral("session"), std::nullopt).summary());
}

// Highlighting drop row 2 fills the third row grey and turns the ring line grey.
TEST(TooltipCardTest, DropCardHighlight)
{
    NotchViewModel model(referenceNow());
    model.setSnapshots({snapshot(QStringLiteral("p"))});
    QList<NotchViewModel::DropRow> rows;
    for (int i = 0; i < 4; ++i)
        rows.append(model.makeDropRow(session(QString::number(i), AgentSession::State::Busy, i)));
    const auto render = [&](std::optional<int> highlighted) {
        TooltipCard card{snapshot(QStringLiteral("p")), referenceNow(), Direction::Down, true, {}, true, std::nullopt,
                         rows, highlighted};
        QImage image = canvas(card.shellSize());
        QPainter painter(&image);
        card.paint(painter, QPointF(0, 0), 0, true);
        return image;
    };
    const CardMetrics metrics = dropCardMetrics(4);
    const auto rowCorner = [&](int i) {  // inside the row's rounded background, clear of its text
        return QPoint(int(metrics.rows[i].right() - 4), int(tailDepth + metrics.rows[i].center().y()));
    };
    const auto brightestInRingLine = [&](const QImage& image) {
        const double top = tailDepth + cardInset + std::max(titleLineHeight(), k(18.4)) + k(8.4);
        int brightest = 0;
        for (int y = int(top); y < int(top + detailLineHeight()); ++y)
            for (int x = 0; x < image.width(); ++x)
                brightest = std::max(brightest, qRed(image.pixel(x, y)));
        return brightest;
    };
    const QImage plain = render(std::nullopt);
    EXPECT_EQ(plain.pixelColor(rowCorner(2)).rgb(), Palette::black().rgb());
    EXPECT_GT(brightestInRingLine(plain), 200);
    const QImage highlighted = render(2);
    EXPECT_EQ(highlighted.pixelColor(rowCorner(2)).rgb(), Palette::grey45().rgb());
    EXPECT_EQ(highlighted.pixelColor(rowCorner(1)).rgb(), Palette::black().rgb());
    EXPECT_LE(brightestInRingLine(highlighted), 130);
}

} // namespace

namespace {

TEST(ProviderRingTest, ChangedLabelRollsInUnlessMotionIsReduced)
{
    RingMotion motion(ProviderRing{});
    motion.updateLabel(QStringLiteral("20%"), 0, false);  // the first label just shows
    EXPECT_EQ(motion.frame(0, 0, false).labelProgress, 1);
    motion.updateLabel(QStringLiteral("30%"), 1, false);
    const RingFrame rolling = motion.frame(1.1, 0, false);
    EXPECT_EQ(rolling.previousLabel, QStringLiteral("20%"));
    EXPECT_GT(rolling.labelProgress, 0);
    EXPECT_LT(rolling.labelProgress, 1);
    EXPECT_TRUE(motion.isMoving(1.1));
    EXPECT_EQ(motion.frame(10, 0, false).labelProgress, 1);
    EXPECT_TRUE(motion.frame(10, 0, false).previousLabel.isNull());

    motion.updateLabel(QStringLiteral("40%"), 20, true);
    EXPECT_EQ(motion.frame(20, 0, true).labelProgress, 1);
}

} // namespace
