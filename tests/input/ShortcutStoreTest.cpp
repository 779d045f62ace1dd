#include "input/ShortcutStore.h"
#include "core/UserDefaults.h"
#include "input/InputPrinters.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

using namespace input;

namespace {

class ShortcutStoreTest : public ::testing::Test {
protected:
    ShortcutStoreTest() : m_defaults(openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json")))) {}

    QSettings& defaults() { return *m_defaults; }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_defaults;
};

const QString kOverrides = QStringLiteral("shortcuts.overrides");
const QString kDisabled = QStringLiteral("shortcuts.disabled");
const QString kWindow = QStringLiteral("shortcuts.doubleTapWindow");

TEST_F(ShortcutStoreTest, NothingStoredMeansDefaults)
{
    ShortcutStore store(defaults());
    EXPECT_TRUE(store.overrides().isEmpty());
    EXPECT_TRUE(store.disabled().isEmpty());
    EXPECT_EQ(store.doubleTapWindow(), 0.4);
    EXPECT_TRUE(store.isAtDefaults());
    for (const ShortcutCommand command : allShortcutCommands())
        EXPECT_EQ(store.binding(command), defaultBinding(command));
    EXPECT_FALSE(defaults().contains(kOverrides)); // loading writes nothing
}

TEST_F(ShortcutStoreTest, OverridesDocumentLoading)
{
    struct Case {
        const char* name;
        QByteArray data;
        int loaded;
    };
    const Case cases[] = {
        {"unknown member skipped",
         R"({"capture":{"kind":"doubleTap","key":"rightOption","holding":8},"paste":{"kind":"off"}})", 1},
        {"one bad kind drops all",
         R"({"capture":{"kind":"off"},"spaceLeft":{"kind":"sometimes"}})", 0},
        {"a bad binding under an unknown name drops all", R"({"capture":{"kind":"off"},"paste":{"kind":1}})", 0},
        {"not an object", "[1,2]", 0},
        {"not JSON", "{capture", 0},
    };
    for (const Case& c : cases) {
        defaults().setValue(kOverrides, c.data);
        ShortcutStore store(defaults());
        EXPECT_EQ(store.overrides().size(), c.loaded) << c.name;
        EXPECT_EQ(defaults().value(kOverrides).toByteArray(), c.data) << c.name; // left untouched
    }
    defaults().setValue(kOverrides, QByteArray(R"({"capture":{"kind":"doubleTap","key":"rightOption","holding":8}})"));
    ShortcutStore store(defaults());
    EXPECT_EQ(store.binding(ShortcutCommand::capture),
              ShortcutBinding::makeDoubleTap(ModifierKey::rightOption, KeyModifiers(KeyModifiers::Command)));
}

TEST_F(ShortcutStoreTest, WindowAndDisabledLoading)
{
    const QVariant windows[] = {-1, 0, QStringLiteral("fast"), std::numeric_limits<double>::infinity(), QVariantList{}};
    for (const QVariant& stored : windows) {
        defaults().setValue(kWindow, stored);
        EXPECT_EQ(ShortcutStore(defaults()).doubleTapWindow(), 0.4) << stored.toString().toStdString();
    }
    defaults().setValue(kWindow, 0.55);
    EXPECT_EQ(ShortcutStore(defaults()).doubleTapWindow(), 0.55);

    defaults().setValue(kDisabled, QStringList{QStringLiteral("capture"), QStringLiteral("nothing")});
    EXPECT_EQ(ShortcutStore(defaults()).disabled(), QSet<ShortcutCommand>{ShortcutCommand::capture});
    defaults().setValue(kDisabled, QVariantList{QStringLiteral("capture"), 3});
    EXPECT_TRUE(ShortcutStore(defaults()).disabled().isEmpty());
}

TEST_F(ShortcutStoreTest, WritesEachKindAndRestoresDefaults)
{
    ShortcutStore store(defaults());
    QSignalSpy disabledSpy(&store, &ShortcutStore::disabledChanged);
    store.setEnabled(false, ShortcutCommand::lastSpace);
    store.setEnabled(false, ShortcutCommand::capture);
    EXPECT_EQ(defaults().value(kDisabled).toStringList(), (QStringList{QStringLiteral("capture"), QStringLiteral("lastSpace")}));
    EXPECT_EQ(disabledSpy.count(), 2);
    store.setEnabled(true, ShortcutCommand::lastSpace);
    store.setEnabled(true, ShortcutCommand::capture);
    EXPECT_TRUE(defaults().value(kDisabled).toStringList().isEmpty());

    store.setOverride(ShortcutCommand::capture, defaultBinding(ShortcutCommand::capture));
    EXPECT_FALSE(store.usesDefault(ShortcutCommand::capture)); // an override equal to the default is still one
    EXPECT_FALSE(defaults().contains(kOverrides));             // assigning alone writes nothing
    store.saveOverrides();
    EXPECT_EQ(ShortcutStore(defaults()).overrides(), store.overrides());

    store.setEnabled(false, ShortcutCommand::space3);
    store.setDoubleTapWindow(0.25);
    EXPECT_EQ(defaults().value(kWindow).toDouble(), 0.25);
    store.restoreDefaults();
    EXPECT_TRUE(store.isAtDefaults());
    EXPECT_EQ(defaults().value(kOverrides).toByteArray(), QByteArray("{}"));
    EXPECT_FALSE(defaults().contains(kDisabled));
    EXPECT_EQ(defaults().value(kWindow).toDouble(), 0.4);
}

TEST_F(ShortcutStoreTest, ConflictSearch)
{
    ShortcutStore store(defaults());
    const ShortcutBinding left = defaultBinding(ShortcutCommand::spaceLeft);
    EXPECT_EQ(store.conflictingCommand(left, ShortcutCommand::spaceRight), ShortcutCommand::spaceLeft);
    EXPECT_EQ(store.conflictingCommand(left, ShortcutCommand::spaceLeft), std::nullopt);
    EXPECT_EQ(store.conflictingCommand(ShortcutBinding::off()), std::nullopt);

    const auto shiftTap = ShortcutBinding::makeDoubleTap(ModifierKey::leftShift);
    EXPECT_EQ(store.conflictingCommand(shiftTap, ShortcutCommand::toggleWorkspace), ShortcutCommand::capture);
    const auto shiftTapWithCommand = ShortcutBinding::makeDoubleTap(ModifierKey::leftShift, KeyModifiers(KeyModifiers::Command));
    EXPECT_EQ(store.conflictingCommand(shiftTapWithCommand, ShortcutCommand::toggleWorkspace), std::nullopt);

    // A disabled command still holds its key; a command switched to off holds none.
    store.setEnabled(false, ShortcutCommand::capture);
    EXPECT_EQ(store.conflictingCommand(shiftTap), ShortcutCommand::capture);
    store.setOverride(ShortcutCommand::spaceLeft, ShortcutBinding::off());
    EXPECT_EQ(store.conflictingCommand(left, ShortcutCommand::spaceRight), std::nullopt);
}

} // namespace
