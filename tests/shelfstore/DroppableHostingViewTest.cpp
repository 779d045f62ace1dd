#include "shelfstore/DroppableHostingView.h"

#include "shelfstore/DropTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoroFuture>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPromise>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using droptest::waitFor;

namespace {

QByteArray pngBytes()
{
    return droptest::encodedImage({2, 2}, "PNG");
}

class DroppableHostingViewTest : public ::testing::Test {
protected:
    DroppableHostingViewTest()
        : m_view(new QLabel(QStringLiteral("root")), nullptr, [this] {
              return std::optional<QString>(m_dir.filePath(QStringLiteral("drop-%1").arg(++m_folders)));
          })
    {
        m_view.onTargeted = [this](bool on) { m_targeted.append(on); };
    }

    void enter(const QMimeData& data)
    {
        QDragEnterEvent event(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_view, &event);
        m_lastAccepted = event.isAccepted();
    }
    bool move(const QMimeData& data)
    {
        QDragMoveEvent event(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_view, &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&m_view, &event);
    }
    // Qt hands a drop to the widget that accepted the drag's entry.
    void drop(const QMimeData& data, bool entering = true)
    {
        if (entering)
            enter(data);
        QDropEvent event(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_view, &event);
    }

    QTemporaryDir m_dir;
    int m_folders = 0;
    DroppableHostingView m_view;
    QList<bool> m_targeted;
    bool m_lastAccepted = false;
};

} // namespace

TEST_F(DroppableHostingViewTest, OnlyAcceptableDragsAreTargeted)
{
    QMimeData refused;
    refused.setData(QStringLiteral("application/x-other"), "x");
    enter(refused);
    EXPECT_FALSE(m_lastAccepted);
    EXPECT_TRUE(m_targeted.isEmpty());

    QMimeData text;
    text.setText(QStringLiteral("hello"));
    enter(text);
    EXPECT_TRUE(m_lastAccepted);
    leave();
    drop(text);
    EXPECT_EQ(m_targeted, (QList<bool>{true, false, true, false}));
}

// Another application's data: every read of it is a round trip to that application.
class CountingMimeData : public QMimeData {
public:
    mutable int reads = 0;

protected:
    QVariant retrieveData(const QString& type, QMetaType metaType) const override
    {
        ++reads;
        return QMimeData::retrieveData(type, metaType);
    }
};

TEST_F(DroppableHostingViewTest, TheDraggedDataIsReadWhenTheDragEntersAndNotOnEveryMove)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CountingMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_dir.path())});
        enter(data);
        ASSERT_TRUE(m_lastAccepted);
        const int atEntry = data.reads;
        EXPECT_GT(atEntry, 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(move(data));
        EXPECT_EQ(data.reads, atEntry);
        leave();
    }
    // A refused drag stays refused on its moves.
    QMimeData refused;
    refused.setData(QStringLiteral("application/x-other"), "x");
    enter(refused);
    EXPECT_FALSE(move(refused));
}

TEST_F(DroppableHostingViewTest, DeliversAfterTheDropEventAndRemovesTheStagedImageAfterTheHandler)
{
    std::optional<DroppedPayload> received;
    bool fileExistedInHandler = false;
    m_view.onDrop = [&](DroppedPayload payload) -> QCoro::Task<> {
        received = payload;
        fileExistedInHandler = QFileInfo::exists(payload.filePaths().value(0));
        co_return;
    };
    QMimeData data;
    data.setData(QStringLiteral("image/png"), pngBytes());
    drop(data);
    EXPECT_FALSE(received);  // never inside the drop event
    EXPECT_EQ(m_view.pendingDropCount(), 1);
    ASSERT_TRUE(waitFor([&] { return m_view.pendingDropCount() == 0; }));
    ASSERT_TRUE(received && received->isFiles());
    EXPECT_TRUE(fileExistedInHandler);
    EXPECT_TRUE(received->filePaths().first().startsWith(m_dir.filePath(QStringLiteral("drop-1/Image "))));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("drop-1"))));
}

TEST_F(DroppableHostingViewTest, EmptyTextCallsNoHandler)
{
    int calls = 0;
    m_view.onDrop = [&](DroppedPayload) -> QCoro::Task<> {
        ++calls;
        co_return;
    };
    QMimeData data;
    data.setText(QString());
    drop(data);
    ASSERT_TRUE(waitFor([&] { return m_view.pendingDropCount() == 0; }));
    EXPECT_EQ(calls, 0);
}

TEST_F(DroppableHostingViewTest, OverlappingDropsKeepTheirOwnFiles)
{
    QPromise<void> gate;
    gate.start();
    QStringList paths;
    m_view.onDrop = [&](DroppedPayload payload) -> QCoro::Task<> {
        paths.append(payload.filePaths().first());
        if (paths.size() == 1) {
            QFuture<void> opened = gate.future();
            co_await opened;
        }
    };
    QMimeData data;
    data.setData(QStringLiteral("image/png"), pngBytes());
    drop(data);
    ASSERT_TRUE(waitFor([&] { return paths.size() == 1; }));
    drop(data);
    ASSERT_TRUE(waitFor([&] { return m_view.pendingDropCount() == 1; }));
    ASSERT_EQ(paths.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(paths[1]));  // the second drop finished and removed its folder
    EXPECT_TRUE(QFileInfo::exists(paths[0]));   // the first one's file is still there for its handler
    gate.finish();
    ASSERT_TRUE(waitFor([&] { return m_view.pendingDropCount() == 0; }));
    EXPECT_FALSE(QFileInfo::exists(paths[0]));
}
