#include "shelfstore/DropImage.h"
#include "shelfstore/DroppedPayload.h"

#include "shelfstore/DropTestSupport.h"

#include "support/AwaitTask.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

QByteArray encoded(const QSize& size, const char* format)
{
    return droptest::encodedImage(size, format);
}

// A PNG header claiming a size, with no pixel data behind it.
QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray bytes = encoded({1, 1}, "PNG");
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put(16, width);
    put(20, height);
    // The header chunk's CRC-32 over its type and data.
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return bytes;
}

std::unique_ptr<QMimeData> mime(std::function<void(QMimeData&)> fill)
{
    auto data = std::make_unique<QMimeData>();
    fill(*data);
    return data;
}

struct ReadCase {
    const char* name;
    std::function<void(QMimeData&)> fill;
    bool acceptable;
    std::optional<DroppedPayload> expected;
};

class DroppedPayloadTest : public ::testing::Test {
protected:
    QString staging() const { return m_dir.filePath(QStringLiteral("drop")); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DroppedPayloadTest, ReadOrderTakesOneKindOfContent)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/u/a b.txt"));
    const std::vector<ReadCase> cases{
        {"file URL and text give files", [&](QMimeData& m) { m.setUrls({file}); m.setText(QStringLiteral("t")); }, true,
         DroppedPayload::files({file})},
        {"localhost host is local", [](QMimeData& m) { m.setUrls({QUrl(QStringLiteral("file://localhost/tmp/x%20y"))}); },
         true, DroppedPayload::files({QUrl::fromLocalFile(QStringLiteral("/tmp/x y"))})},
        {"another host's file is only text", [](QMimeData& m) { m.setUrls({QUrl(QStringLiteral("file://box/tmp/x"))}); },
         true, DroppedPayload::text(QStringLiteral("file://box/tmp/x"))},
        {"web URL falls to its text",
         [](QMimeData& m) {
             m.setUrls({QUrl(QStringLiteral("https://example.org/"))});
             m.setText(QStringLiteral("https://example.org/"));
         },
         true, DroppedPayload::text(QStringLiteral("https://example.org/"))},
        {"whitespace text is kept untrimmed", [](QMimeData& m) { m.setText(QStringLiteral("  \n ")); }, true,
         DroppedPayload::text(QStringLiteral("  \n "))},
        {"empty text gives nothing", [](QMimeData& m) { m.setText(QString()); }, true, std::nullopt},
        {"image neither PNG nor TIFF gives nothing",
         [](QMimeData& m) { m.setData(QStringLiteral("image/jpeg"), encoded({2, 2}, "JPEG")); }, true, std::nullopt},
        {"an image refused by its size check falls to the text",
         [](QMimeData& m) {
             m.setData(QStringLiteral("image/png"), pngHeader(6000, 4001));
             m.setText(QStringLiteral("fallback"));
         },
         true, DroppedPayload::text(QStringLiteral("fallback"))},
        {"nothing offered", [](QMimeData&) {}, false, std::nullopt},
    };
    for (const ReadCase& c : cases) {
        const auto data = mime(c.fill);
        EXPECT_EQ(DroppedPayload::canRead(*data), c.acceptable) << c.name;
        EXPECT_EQ(tvtest::await(DroppedPayload::read(*data, staging())), c.expected) << c.name;
        EXPECT_FALSE(QFileInfo::exists(staging())) << c.name;
    }
}

TEST_F(DroppedPayloadTest, DroppedImagesBecomeOnePNGFileInTheStagingFolder)
{
    for (const char* format : {"PNG", "TIFF"}) {
        const QByteArray bytes = encoded({3, 2}, format);
        const auto data = mime([&](QMimeData& m) {
            m.setData(format == QByteArray("PNG") ? QStringLiteral("image/png") : QStringLiteral("image/tiff"), bytes);
            m.setText(QStringLiteral("ignored"));
        });
        const std::optional<DroppedPayload> payload = tvtest::await(DroppedPayload::read(*data, staging()));
        ASSERT_TRUE(payload && payload->isFiles()) << format;
        ASSERT_EQ(payload->urls().size(), 1);
        const QFileInfo file(payload->filePaths().first());
        EXPECT_EQ(file.absolutePath(), staging());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Image [0-9A-F-]{36}\\.png$")).match(file.fileName()).hasMatch())
            << file.fileName().toStdString();
        const QImage written(file.absoluteFilePath(), "PNG");
        EXPECT_EQ(written.size(), QSize(3, 2)) << format;
        if (format == QByteArray("PNG")) {
            QFile f(file.absoluteFilePath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), bytes);  // PNG passes unchanged
        }
        EXPECT_EQ(QFileInfo(staging()).permissions() & QFileDevice::ReadGroup, 0);
        QDir(staging()).removeRecursively();
    }
}

TEST(DroppedPayloadStagingTest, EveryDropGetsItsOwnPrivateFolder)
{
    TempHome home;
    const std::optional<QString> first = DroppedPayload::newStagingFolder();
    const std::optional<QString> second = DroppedPayload::newStagingFolder();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const QString drops = home.path() + QStringLiteral("/.run/com.orvale.tallyvane/drops");
    EXPECT_EQ(QFileInfo(*first).absolutePath(), drops);
    EXPECT_EQ(QFileInfo(drops).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_FALSE(QFileInfo::exists(*first));  // made only when a drop writes into it
}
