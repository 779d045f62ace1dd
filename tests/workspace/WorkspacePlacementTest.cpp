#include "workspace/WorkspaceFrameMemory.h"
#include "workspace/WorkspacePlacement.h"

#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

using namespace WorkspacePlacement;

namespace {

// A 1440 × 875 usable area below a 25-point top bar.
const QRectF visible(0, 25, 1440, 875);

struct DockCase {
    const char* name;
    NotchEdge edge;
    QRectF notch;
    QSizeF size;
    QRectF expected;
};

void PrintTo(const DockCase& c, std::ostream* os)
{
    *os << c.name;
}

class DockedTest : public ::testing::TestWithParam<DockCase> {};

TEST_P(DockedTest, frame)
{
    const DockCase& c = GetParam();
    EXPECT_EQ(dockedFrame(c.edge, c.notch, visible, c.size), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DockedTest,
    ::testing::Values(
        // Right edge: left of the notch by 12, centred on it.
        DockCase{"right", NotchEdge::Right, QRectF(1400, 400, 40, 200), QSizeF(360, 640),
                 QRectF(1400 - 12 - 360, 500 - 320, 360, 640)},
        DockCase{"left", NotchEdge::Left, QRectF(0, 400, 40, 200), QSizeF(360, 640), QRectF(52, 180, 360, 640)},
        // Top edge: below the notch.
        DockCase{"top", NotchEdge::Top, QRectF(620, 25, 200, 30), QSizeF(360, 640), QRectF(540, 67, 360, 640)},
        // Bottom edge: above it.
        DockCase{"bottom", NotchEdge::Bottom, QRectF(620, 870, 200, 30), QSizeF(360, 640),
                 QRectF(540, 870 - 12 - 640, 360, 640)},
        // Too large: capped by the usable area less both margins.
        DockCase{"capped", NotchEdge::Right, QRectF(1400, 400, 40, 200), QSizeF(2000, 2000),
                 QRectF(16, 41, 1408, 843)},
        // Too small: the minimum.
        DockCase{"minimum", NotchEdge::Right, QRectF(1400, 400, 40, 200), QSizeF(100, 100),
                 QRectF(1400 - 12 - 240, 340, 240, 320)},
        // Pushed inside: a notch near the top keeps the panel 16 inside.
        DockCase{"clamped", NotchEdge::Right, QRectF(1400, 30, 40, 100), QSizeF(360, 640),
                 QRectF(1028, 41, 360, 640)},
        // A half point is snapped away from zero.
        DockCase{"halfSnapped", NotchEdge::Right, QRectF(1400, 400.5, 40, 200), QSizeF(360, 640),
                 QRectF(1028, 181, 360, 640)}),
    [](const ::testing::TestParamInfo<DockCase>& info) { return std::string(info.param.name); });

TEST(SnapTest, halvesAwayFromZero)
{
    EXPECT_EQ(snap(10.5), 11);
    EXPECT_EQ(snap(-10.5), -11);
    EXPECT_EQ(snap(100.49), 100);
}

TEST(FrameMemoryTest, readsWhatWasStoredAndDefaultsOtherwise)
{
    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    WorkspaceFrameMemory memory(defaults.get());
    EXPECT_EQ(memory.dockedSize(), QSizeF(360, 640));
    EXPECT_DOUBLE_EQ(memory.cardSize().width(), 249.7094017094017);

    memory.setDockedSize(QSizeF(400.5, 700));
    EXPECT_EQ(defaults->value(QLatin1String(WorkspaceFrameMemory::dockedKey)).toString(),
              QStringLiteral("{400.5, 700}"));
    EXPECT_EQ(memory.dockedSize(), QSizeF(400.5, 700));

    const struct {
        QVariant stored;
        QSizeF expected;
    } cases[] = {
        {QStringLiteral("{300, 500}"), {300, 500}},
        {QStringLiteral("{0, 500}"), {360, 640}},
        {QStringLiteral("{-3, 500}"), {360, 640}},
        {QStringLiteral("garbage"), {360, 640}},
        {QStringLiteral("{12}"), {360, 640}},
        {QVariant(42), {360, 640}},
    };
    for (const auto& c : cases) {
        defaults->setValue(QLatin1String(WorkspaceFrameMemory::dockedKey), c.stored);
        EXPECT_EQ(memory.dockedSize(), c.expected) << c.stored.toString().toStdString();
    }
}

} // namespace
