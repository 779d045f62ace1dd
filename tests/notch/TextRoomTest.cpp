// Texts that carry the point are never cut: every moment the app shows, the
// tray panel's tiles and the ring card's title, with the longest real values
// (long app and profile names), drawn in the fonts this platform has.

#include "NotchTestSupport.h"

#include "tray/MenuBarPanelParts.h"
#include "notch/MomentView.h"
#include "notch/NotchViewModel.h"
#include "notch/TooltipCard.h"
#include "notch/TurnNoticeCard.h"
#include "platform/Clock.h"
#include "platform/testing/ManualClock.h"
#include "ui/NotchFont.h"
#include "ui/NotchLayout.h"
#include "notch/NotchPrinters.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace notchtest;

namespace {

const QString kProfile = QStringLiteral("Claude Code in ~/.config/claude-personal");
const QString kOtherProfile = QStringLiteral("Claude Code in ~/.config/claude-work");
const QString kDash = QString::fromUtf8(" \u2014 ");
const QString kDot = QString::fromUtf8(" \u00b7 ");

struct MomentText {
    QString title;
    QString detail;
};

// The moments the app flashes, as its routes build them, with the longest names they meet.
const QList<MomentText>& appMoments()
{
    static const QList<MomentText> moments = {
        {QStringLiteral("Captured from Visual Studio Code"), QStringLiteral("tallyvane") + kDot + QStringLiteral("click a ring to move it")},
        {QStringLiteral("Moved to tallyvane"), kProfile},
        {QStringLiteral("Capture needs access"), QStringLiteral("Check keyboard access in settings")},
        {QStringLiteral("Nothing selected"), QStringLiteral("Select the text in the terminal, then tap again")},
        {QStringLiteral("Notes could not be saved"), QStringLiteral("Open the workspace to review the storage issue")},
        {QStringLiteral("Copied for ") + kProfile, QStringLiteral("Nothing of it is running here to jump to")},
        {QStringLiteral("Copied for ") + kProfile, QStringLiteral("120 lines on the clipboard") + kDash + QStringLiteral("its window did not come forward")},
        {QStringLiteral("Pasted into ") + kProfile, QStringLiteral("120 lines in the chat") + kDash + QStringLiteral("press Return to send")},
        {QStringLiteral("Sent to Antigravity"), QStringLiteral("120 lines") + kDash + QStringLiteral("Antigravity is on it")},
        {QStringLiteral("Signing in to ") + kProfile, QStringLiteral("Finish in the terminal window")},
        {QStringLiteral("Can't sign in here"), QStringLiteral("No terminal could be opened")},
        {QStringLiteral("Can't sign in here"), QStringLiteral("Antigravity isn't installed")},
        {QStringLiteral("Signing in to Cursor"), QString::fromUtf8("Approve in your browser \u2014 it just opened")},
        {QStringLiteral("Sign-in timed out"), QStringLiteral("Click the ring to try again")},
        {kProfile + QStringLiteral(" connected"), QStringLiteral("Weekly (all models): 100% used")},
        {kProfile + QStringLiteral(" finished"), QStringLiteral("Fix the flaky drop test") + kDot + QStringLiteral("tallyvane")},
        {kProfile + QStringLiteral(" needs you"), QStringLiteral("Permission") + kDot + QStringLiteral("Fix the flaky drop test")},
        {QStringLiteral("Filed in ") + kProfile, QStringLiteral("12 files")},
        {QStringLiteral("Kept on the shelf"), QStringLiteral("screenshot-2026-12-17-at-02.24.35.png")},
        {QStringLiteral("Shelf could not save"), QStringLiteral("Open the shelf to review the storage issue")},
        {QStringLiteral("Nothing to file"), QStringLiteral("That drop carried nothing the notes can keep")},
        {QStringLiteral("Space 12"), QStringLiteral("of 12")},
    };
    return moments;
}

TEST(TextRoomTest, EveryMomentShowsWholeOnEveryEdgeInsideTheNotch)
{
    for (const NotchEdge edge : {NotchEdge::Right, NotchEdge::Left, NotchEdge::Top, NotchEdge::Bottom}) {
        for (int rings : {1, 7}) {
            NotchViewModel model{referenceNow()};
            model.setEdge(edge);
            QList<ProviderSnapshot> list;
            for (int i = 0; i < rings; ++i)
                list.append(snapshot(QStringLiteral("p%1").arg(i), {window(QStringLiteral("session"), 0.3)}));
            model.setSnapshots(list);
            model.setIsExpanded(true);
            for (const MomentText& text : appMoments()) {
                SCOPED_TRACE(QString(text.title + QStringLiteral(" / ") + text.detail +
                                     QStringLiteral(" on edge %1 with %2 rings").arg(int(edge)).arg(rings))
                                 .toStdString());
                model.setMoment(NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("checkmark.circle")), text.title,
                                                  text.detail));
                const MomentView view{*model.moment(), model.momentMaxWidth()};
                const MomentView::Lines lines = view.lines();
                EXPECT_FALSE(lines.elided);
                // Every character shows; a line may break inside a path, so spaces are left out of the count.
                const auto letters = [](QString s) { return s.remove(QLatin1Char(' ')).toStdString(); };
                EXPECT_EQ(letters(lines.title.join(QString())), letters(text.title));
                EXPECT_EQ(letters(lines.detail.join(QString())), letters(text.detail));
                // The view lies inside the notch body that holds it.
                const QSizeF size = view.size();
                const bool side = edge == NotchEdge::Right || edge == NotchEdge::Left;
                const double across = side ? model.notchDepth() : model.notchLength() - model.endRoom();
                const double along = side ? model.notchLength() : model.notchDepth();
                EXPECT_LE(size.width(), across) << size.width() << " in " << across;
                EXPECT_LE(size.height(), along) << size.height() << " in " << along;
                EXPECT_LE(model.notchLength(), side ? model.panelSize().height() : model.panelSize().width());
                EXPECT_LE(model.notchDepth(), side ? model.panelSize().width() : model.panelSize().height());
            }
        }
    }
}

TEST(TextRoomTest, TilesSayClickToSignInWholeAndTellTwoProfilesApart)
{
    platform::ManualClock clock{referenceNow()};
    const auto tile = [&](const QString& name, ProviderStatus status) {
        ProviderSnapshot s = snapshot(QStringLiteral("claude"), {window(QStringLiteral("session"), 0.42)}, status);
        s.displayName = name;
        return std::make_unique<ProviderTile>(s, std::nullopt, clock, true);
    };
    QStringList shownNames;
    for (const QString& name : {kProfile, kOtherProfile, QStringLiteral("Antigravity"), QStringLiteral("GLM Coding Plan"),
                                QStringLiteral("Claude Code")}) {
        for (const ProviderStatus& status : {ProviderStatus::ok(), ProviderStatus::needsAuth()}) {
            SCOPED_TRACE(name.toStdString());
            const auto view = tile(name, status);
            view->resize(view->sizeHint());
            const ProviderTile::Texts texts = view->texts();
            EXPECT_FALSE(texts.subtitle.elided) << texts.subtitle.lines.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(texts.subtitle.lines.join(QLatin1Char(' ')),
                      status.kind == ProviderStatus::Kind::NeedsAuth ? QStringLiteral("Click to sign in") : QStringLiteral("42% used"));
            // A name cut on its last line keeps its distinct end.
            const QString shown = texts.name.lines.join(QLatin1Char(' '));
            EXPECT_TRUE(shown.endsWith(name.right(4))) << texts.name.lines.join(QLatin1Char('|')).toStdString();
            if (status.kind == ProviderStatus::Kind::Ok)
                shownNames.append(shown);
            // The tile draws its lines in the room it asked for.
            QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            view->render(&image);
            EXPECT_GE(view->sizeHint().height(), 2 * 12 + int(texts.name.lines.size() + texts.subtitle.lines.size()) * 14);
        }
    }
    EXPECT_EQ(QSet<QString>(shownNames.begin(), shownNames.end()).size(), shownNames.size()) << shownNames.join(QLatin1Char('|')).toStdString();
}

TEST(TextRoomTest, TheRingCardsTitleTellsTwoProfilesApart)
{
    const QDateTime now = referenceNow();
    QStringList shown;
    for (const QString& name : {kProfile, kOtherProfile, QStringLiteral("Claude Code"), QStringLiteral("Antigravity")}) {
        ProviderSnapshot s = snapshot(QStringLiteral("claude"), {window(QStringLiteral("session"), 0.42)});
        s.displayName = name;
        const FittedText title = TooltipCard::usageTitle(s, now);
        const QString joined = title.lines.join(QLatin1Char(' '));
        EXPECT_TRUE(joined.endsWith(name.right(4) + QStringLiteral(" Usage"))) << joined.toStdString();
        EXPECT_LE(title.lines.size(), 2);
        shown.append(joined);
        // The card's height and the rows the view model hit-tests count the title's lines.
        NotchViewModel model{now};
        model.setSnapshots({s});
        const TooltipCard card{s, now, NotchEdge::TooltipDirection::Down, model.showsNotes()};
        EXPECT_NEAR(card.cardHeight(), model.cardMetrics(0).height, 1e-9) << joined.toStdString();
        if (name.size() < 15) {
            EXPECT_EQ(title.lines.size(), 1);
        }
    }
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
}

TEST(TextRoomTest, TheTurnNoticeSaysWhoFinished)
{
    QStringList shown;
    for (const QString& name : {kProfile, kOtherProfile, QStringLiteral("Claude Code")}) {
        const TurnNotice notice{QStringLiteral("claude"), name, ProviderGlyph::Claude, QStringLiteral("Fix the tests"),
                                QStringLiteral("tallyvane")};
        const FittedText title = turnNoticeTitleLines(notice);
        const QString joined = title.lines.join(QLatin1Char(' '));
        EXPECT_TRUE(joined.endsWith(name.right(4) + QStringLiteral(" finished"))) << joined.toStdString();
        shown.append(joined);
        // The window grows by the title's second line.
        EXPECT_NEAR(TurnNoticeMetrics::contentSize(notice).height(),
                    TurnNoticeMetrics::contentSize().height() + (title.lines.size() - 1) * TurnNoticeMetrics::titleLineHeight(),
                    1e-9);
    }
    EXPECT_EQ(shown.last(), QStringLiteral("Claude Code finished"));
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
}

} // namespace

TEST(TextRoomTest, TheDropCardsRowsKeepTheFolderAndTheStateWhole)
{
    // A drop row's detail is "folder · state"; too long for the row, the folder's name is cut in
    // its middle: the state stays whole, and so do both ends of the name that tell the rows apart.
    using namespace NotchLayout;
    const double inner = contentWidth - 2 * k(5.6);
    const QFontMetricsF metrics(NotchFont::detail(), measuringDevice());
    const QString longA = QStringLiteral("customer-onboarding-service-migration-2026-alpha");
    const QString longB = QStringLiteral("customer-onboarding-service-migration-2026-beta");
    QStringList shown;
    for (const QString& folder : {longA, longB, QStringLiteral("tallyvane")}) {
        for (const QString& state : {QStringLiteral("working"), QStringLiteral("waiting"), QStringLiteral("idle")}) {
            const QString detail = folder + kDot + state;
            const QString fitted = TooltipCard::dropRowDetail(detail, inner);
            SCOPED_TRACE(fitted.toStdString());
            EXPECT_LE(metrics.horizontalAdvance(fitted), inner);
            EXPECT_TRUE(fitted.endsWith(kDot + state));
            EXPECT_TRUE(fitted.startsWith(folder.left(6)));
            EXPECT_TRUE(fitted.chopped(kDot.size() + state.size()).endsWith(folder.right(4)));
            if (metrics.horizontalAdvance(detail) <= inner) {
                EXPECT_EQ(fitted, detail);
            }
            shown.append(fitted);
        }
    }
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
    // A detail that is only a state, and a row too narrow for any of the name.
    EXPECT_EQ(TooltipCard::dropRowDetail(QStringLiteral("working"), inner), QStringLiteral("working"));
    EXPECT_EQ(TooltipCard::dropRowDetail(longA + kDot + QStringLiteral("working"),
                                         metrics.horizontalAdvance(QStringLiteral("working")) + 2),
              QStringLiteral("working"));
}
