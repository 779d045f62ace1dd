#include "shelf/ShelfChip.h"
#include "shelf/ShelfView.h"
#include "shelf/ShelfViewModel.h"
#include "shelf/ShelfWindowController.h"

#include "ui/Palette.h"
#include "ui/WindowShape.h"
#include "workspace/WorkspacePanel.h"
#include "platform/DesktopSettings.h"
#include "platform/OverlayWindows.h"
#include "workspace/PanelMotion.h"
#include "platform/Timers.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingOverlayWindows.h"
#include "shelfstore/DroppableHostingView.h"
#include "support/AwaitTask.h"
#include "shelfstore/DropTestSupport.h"
#include "shelfstore/ShelfPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

namespace {

const QDateTime kDate = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

class ShelfViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ShelfStore store{dir.filePath(QStringLiteral("Tray"))};
    ShelfViewModel model{store};
    platform::FakeDesktopSettings desktop;

    void breakIndex()
    {
        QFile index(store.index());
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write("[{\"id\":1}]");
        index.close();
        store.load();
    }
};

TEST_F(ShelfViewTest, CountsItemsAndShowsTheEmptyState)
{
    ShelfView view(model, desktop);
    view.resize(250, 500);
    EXPECT_EQ(view.countText(), QStringLiteral("0 items"));
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(view.emptyTitle(), ShelfView::kEmptyTitle);
    EXPECT_FALSE(view.message());

    const QList<ShelfStore::Item> added = tvtest::await(store.addText(QStringLiteral("   "), kDate));
    EXPECT_TRUE(added.isEmpty());
    ShelfStore::Item blank{QUuid::createUuid(), ShelfStore::Item::Kind::text, QStringLiteral("x.txt"), std::nullopt, kDate};
    model.setItems({blank});
    EXPECT_EQ(view.countText(), QStringLiteral("1 item"));
    EXPECT_FALSE(view.showsEmptyState());
    ASSERT_EQ(view.chips().size(), 1);
    EXPECT_EQ(view.chips()[0]->title(), QStringLiteral("Text"));
    EXPECT_EQ(view.chips()[0]->toolTip(), QString::fromUtf8("x.txt \u2014 click to preview, right-click to file"));
    ShelfChip* chip = view.chips()[0];

    // A chip whose item did not change is kept (its thumbnail is not loaded again).
    ShelfStore::Item other = blank;
    other.id = QUuid::createUuid();
    model.setItems({blank, other});
    EXPECT_EQ(view.chips()[0], chip);
    EXPECT_EQ(view.countText(), QStringLiteral("2 items"));
}

TEST_F(ShelfViewTest, ChipsSitCentredWithTwoLineTitlesAndTheShapeFollowsTheTail)
{
    ShelfView view(model, desktop);
    view.setAppearance({true, NotchEdge::Right, false, PanelTail{NotchEdge::TooltipDirection::Leading, 100}});
    view.resize(278, 500);
    ShelfStore::Item longName{QUuid::createUuid(), ShelfStore::Item::Kind::file,
                             QStringLiteral("a quarterly report with a very long name indeed.pdf"), std::nullopt, kDate};
    ShelfStore::Item second = longName;
    second.id = QUuid::createUuid();
    model.setItems({longName, second});
    view.show();
    QCoreApplication::processEvents();
    // Two columns fit; the row is centred in the grid.
    ASSERT_EQ(view.chips().size(), 2);
    ShelfChip* chip = view.chips()[0];
    const QRect a = chip->geometry(), b = view.chips()[1]->geometry();
    EXPECT_EQ(a.y(), b.y());
    EXPECT_NEAR(a.left() + b.right(), chip->parentWidget()->width(), 2);
    const QStringList lines = chip->titleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QString::fromUtf8("\u2026")));

    // The window's shape: the body and the tail pointing right at 100, nothing beside the tail.
    const QRegion shape = view.shapeRegion(QSize(278, 500));
    EXPECT_TRUE(shape.contains(QPoint(120, 250)));
    EXPECT_TRUE(shape.contains(QPoint(276, 100)));
    EXPECT_FALSE(shape.contains(QPoint(276, 20)));
    EXPECT_FALSE(shape.contains(QPoint(276, 400)));
}

TEST_F(ShelfViewTest, TheContentScalesTowardTheNotchAndTheBorderFollowsADrag)
{
    const double d = tailDepth;
    ShelfView view(model, desktop);
    view.resize(278, 500);
    ShelfView::Appearance shown{true, NotchEdge::Right, false, PanelTail{NotchEdge::TooltipDirection::Leading, 100}};
    ShelfView::Appearance hidden = shown;
    hidden.isShown = false;
    view.setAppearance(hidden);
    EXPECT_DOUBLE_EQ(view.scale(), ShelfView::hiddenScale);
    // Scaled about the middle of the side facing the notch: the right side.
    const QRectF small = view.shownBodyRect();
    EXPECT_NEAR(small.width(), (278 - d) * 0.94, 1e-9);
    EXPECT_NEAR(small.right(), 278 - d * 0.94, 1e-9);
    EXPECT_NEAR(small.center().y(), 250, 1e-9);

    const AnimationCurve spring = AnimationCurve::spring(0.42, 0.78);
    view.setAppearance(shown, spring);
    ASSERT_TRUE(view.scaleMotion().isMoving());
    view.scaleMotion().setCurrentTime(100);
    EXPECT_GT(view.scale(), ShelfView::hiddenScale);
    EXPECT_LT(view.scale(), 1.05);
    view.scaleMotion().setCurrentTime(3000);
    EXPECT_FALSE(view.scaleMotion().isMoving());
    EXPECT_DOUBLE_EQ(view.scale(), 1.0);
    EXPECT_EQ(view.shownBodyRect(), QRectF(0, 0, 278 - d, 500));

    // A drag over the panel turns the border green and 2 wide, gliding there and back.
    ShelfView::Appearance targeted = shown;
    targeted.isDropTarget = true;
    EXPECT_EQ(view.borderColor(), Palette::grey48());
    view.setAppearance(targeted);
    ASSERT_TRUE(view.borderMotion().isMoving());
    view.borderMotion().setCurrentTime(80);
    EXPECT_NEAR(view.borderWidth(), 1.5, 0.01);
    view.borderMotion().setCurrentTime(170);
    EXPECT_EQ(view.borderColor(), Palette::green());
    EXPECT_DOUBLE_EQ(view.borderWidth(), 2.0);
    view.setAppearance(shown);
    view.borderMotion().setCurrentTime(170);
    EXPECT_DOUBLE_EQ(view.borderWidth(), 1.0);

    // With reduced motion the content takes its scale at once.
    desktop.setReduceMotion(true);
    view.setAppearance(hidden, spring);
    EXPECT_FALSE(view.scaleMotion().isMoving());
    EXPECT_DOUBLE_EQ(view.scale(), ShelfView::hiddenScale);

    // Turned off midway: the content comes to rest at once.
    desktop.setReduceMotion(false);
    view.setAppearance(shown, spring);
    view.scaleMotion().setCurrentTime(40);
    ASSERT_TRUE(view.scaleMotion().isMoving());
    desktop.setReduceMotion(true);
    EXPECT_FALSE(view.scaleMotion().isMoving());
    EXPECT_DOUBLE_EQ(view.scale(), 1.0);
}

TEST_F(ShelfViewTest, DraggingAChipOutCarriesItsFileAndAClickPreviewsIt)
{
    const ShelfStore::Item file{QUuid::createUuid(), ShelfStore::Item::Kind::file, QStringLiteral("report.pdf"),
                               std::nullopt, kDate};
    model.setItems({file});
    ShelfView view(model, desktop);
    view.resize(278, 500);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(view.chips().size(), 1);
    ShelfChip* chip = view.chips()[0];
    QList<QList<QUrl>> drags;
    chip->runDrag = [&](std::unique_ptr<QMimeData> data) { drags.append(data->urls()); };
    QStringList previews;
    chip->onPreview = [&](const QString& path) { previews.append(path); };
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), chip->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(chip, &event);
    };

    const QPoint from(20, 20);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + QPoint(1, 1), Qt::LeftButton);
    EXPECT_TRUE(drags.isEmpty());  // not yet a drag
    mouse(QEvent::MouseMove, from + QPoint(QApplication::startDragDistance() + 5, 0), Qt::LeftButton);
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0], QList<QUrl>{QUrl::fromLocalFile(store.filePath(file))});
    mouse(QEvent::MouseButtonRelease, from, Qt::NoButton);
    EXPECT_TRUE(previews.isEmpty());  // the drag took the press

    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from, Qt::NoButton);
    EXPECT_EQ(drags.size(), 1);
    EXPECT_EQ(previews, QStringList{store.filePath(file)});
}

TEST_F(ShelfViewTest, StorageMessagesRetryAndTheShelfFolder)
{
    ShelfView view(model, desktop);
    QStringList opened;
    view.onOpenFolder = [&](const QString& folder) { opened.append(folder); };

    breakIndex();
    EXPECT_EQ(view.message(), ShelfStore::kLoadFailed);
    EXPECT_TRUE(view.showsRetry());
    EXPECT_EQ(view.emptyTitle(), ShelfView::kUnavailableTitle);
    view.openFolderButton()->click();
    EXPECT_EQ(opened, QStringList{store.root()});

    // Mended on disk, Retry opens it.
    QFile::remove(store.index());
    view.retryButton()->click();
    EXPECT_FALSE(store.loadError());
    EXPECT_FALSE(view.message());
    EXPECT_EQ(view.emptyTitle(), ShelfView::kEmptyTitle);

    // A save error alone: the message without Retry, the ordinary empty state.
    QList<ShelfStore::Item> full;
    for (int i = 0; i < ShelfStore::itemLimit; ++i)
        full.append({QUuid::createUuid(), ShelfStore::Item::Kind::text, QStringLiteral("t.txt"), QString::number(i), kDate});
    QFile index(store.index());
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write(ShelfStore::encode(full));
    index.close();
    store.load();
    EXPECT_TRUE(tvtest::await(store.addText(QStringLiteral("full"), kDate)).isEmpty());
    EXPECT_EQ(view.message(), ShelfStore::kFull);
    EXPECT_FALSE(view.showsRetry());
    EXPECT_EQ(view.emptyTitle(), ShelfView::kEmptyTitle);
}

class ShelfWindowTest : public ShelfViewTest {
protected:
    platform::ManualTimerSource timers;
    platform::RecordingOverlayWindows overlay;
    QPoint pointer{-5000, -5000};
    ShelfWindowController controller{model, {overlay, timers, desktop, [this] { return pointer; }}};
    std::optional<NotesAnchor> anchor;
    QList<bool> visibility;
    QList<DroppedPayload> dropped;

    void SetUp() override
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QRect area = screen->availableGeometry();
        anchor = NotesAnchor{NotchEdge::Right, QPointF(area.right() - 10, area.center().y()), screen};
        controller.anchorFor = [this] { return anchor; };
        controller.onVisibilityChange = [this](bool shown) { visibility.append(shown); };
        controller.onDrop = [this](DroppedPayload payload) -> QCoro::Task<> {
            dropped.append(payload);
            co_return;
        };
    }

    void sendDrag(QEvent::Type type, QMimeData* data)
    {
        QWidget* target = controller.hostingView();
        const QPoint at = target->rect().center();
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        } else if (type == QEvent::DragLeave) {
            QDragLeaveEvent event;
            QCoreApplication::sendEvent(target, &event);
        } else {
            QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        }
    }
};

TEST_F(ShelfWindowTest, ShowsBesideTheBadgeWithItsTailAndFollowsTheEdge)
{
    anchor.reset();
    controller.setHold(ShelfPresence::kNotch, true);
    EXPECT_FALSE(controller.isShowing());
    EXPECT_EQ(controller.panel(), nullptr);

    const QScreen* screen = QGuiApplication::primaryScreen();
    anchor = NotesAnchor{NotchEdge::Right, QPointF(screen->availableGeometry().center().x(), 300), QGuiApplication::primaryScreen()};
    controller.setHold(ShelfPresence::kNotch, true);
    ASSERT_TRUE(controller.isShowing());
    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_TRUE(controller.panel()->isVisible());
    EXPECT_EQ(visibility, QList<bool>{true});
    EXPECT_TRUE(controller.appearance().isShown);
    ASSERT_TRUE(controller.appearance().tail);
    EXPECT_EQ(controller.appearance().tail->direction, NotchEdge::TooltipDirection::Leading);
    EXPECT_NEAR(controller.panel()->geometry().right() + 1, anchor->tip.x(), 1);

    controller.close();
    EXPECT_EQ(visibility, (QList<bool>{true, false}));
    EXPECT_FALSE(controller.appearance().isShown);

    // The notch moved to the top: the next show points down from it.
    anchor = NotesAnchor{NotchEdge::Top, QPointF(screen->availableGeometry().center().x(), screen->availableGeometry().top()),
                         QGuiApplication::primaryScreen()};
    controller.setHold(ShelfPresence::kNotch, true);
    EXPECT_EQ(controller.appearance().edge, NotchEdge::Top);
    EXPECT_EQ(controller.appearance().tail->direction, NotchEdge::TooltipDirection::Down);

    // The close dot closes through the model.
    ASSERT_TRUE(model.onClose);
    model.onClose();
    EXPECT_FALSE(controller.isShowing());
}

// Without a compositor the panel is cut to what it paints: its whole body is in that shape,
// under the item grid and its labels too, not only the chips' own pixels.
TEST_F(ShelfWindowTest, ThePaintedShapeHoldsTheWholeBodyUnderTheItems)
{
    desktop.setReduceMotion(true);
    QList<ShelfStore::Item> items;
    for (int i = 0; i < 5; ++i)
        items.append({QUuid::createUuid(), ShelfStore::Item::Kind::text, QStringLiteral("t.txt"), QString::number(i), kDate});
    model.setItems(items);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        controller.setHold(ShelfPresence::kNotch, true);
        ASSERT_TRUE(controller.isShowing());
        WorkspacePanel* panel = controller.panel();
        ASSERT_NE(panel, nullptr);
        QCoreApplication::processEvents();
        ASSERT_FALSE(controller.view()->chips().isEmpty());
        const QPoint offset = controller.view()->mapTo(panel, QPoint());
        // The body less two pixels of antialiased rim.
        QRegion body = controller.view()->shapeRegion(controller.view()->size()).translated(offset);
        for (int i = 0; i < 2; ++i)
            body = body & body.translated(1, 0) & body.translated(-1, 0) & body.translated(0, 1) & body.translated(0, -1);
        const QRegion missing = body - paintedRegion(*panel);
        EXPECT_TRUE(missing.isEmpty()) << "not in the shape: " << missing.boundingRect().x() << ","
                                       << missing.boundingRect().y() << " " << missing.boundingRect().width() << "x"
                                       << missing.boundingRect().height();
        controller.close();
    }
}

TEST_F(ShelfWindowTest, ADragOverThePanelHoldsItAndItsDropGoesOn)
{
    controller.setHold(ShelfPresence::kNotch, true);
    controller.setHold(ShelfPresence::kNotch, false);
    ASSERT_TRUE(controller.presence().isHidePending());

    QMimeData text;
    text.setText(QStringLiteral("keep this"));
    sendDrag(QEvent::DragEnter, &text);
    EXPECT_TRUE(controller.appearance().isDropTarget);
    EXPECT_TRUE(controller.presence().holds().contains(ShelfPresence::kDrag));
    EXPECT_FALSE(controller.presence().isHidePending());

    sendDrag(QEvent::Drop, &text);
    EXPECT_FALSE(controller.appearance().isDropTarget);
    ASSERT_TRUE(droptest::waitFor([&] { return !dropped.isEmpty(); }));
    EXPECT_EQ(dropped, QList<DroppedPayload>{DroppedPayload::text(QStringLiteral("keep this"))});

    // With the pointer away the panel hides 0.6 s after the drag ended.
    timers.fire(ShelfPresence::hideDelay);
    EXPECT_FALSE(controller.isShowing());
}

} // namespace
