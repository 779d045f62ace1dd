#include "inputviews/SpacesMenu.h"
#include "input/ShortcutStore.h"
#include "core/UserDefaults.h"
#include "input/InputPrinters.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <memory>

using namespace input;

namespace {

class SpacesMenuTest : public ::testing::Test {
protected:
    std::unique_ptr<QMenu> make(const std::optional<SpaceInfo>& current, bool withShortcuts = true)
    {
        return std::unique_ptr<QMenu>(menu.makeMenu(current, withShortcuts ? &store : nullptr));
    }

    static QList<QAction*> items(QMenu& m)
    {
        QList<QAction*> out;
        for (QAction* a : m.actions())
            if (!a->isSeparator())
                out.append(a);
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    ShortcutStore store{*defaults};
    SpacesMenu menu;
};

SpaceInfo space(int index, int count)
{
    return SpaceInfo{index, count, QStringLiteral("screen-0")};
}

TEST_F(SpacesMenuTest, MovesAreEnabledAwayFromTheEdgesAndTheCurrentSpaceIsChecked)
{
    struct Case {
        std::optional<SpaceInfo> current;
        bool left, right;
    };
    for (const Case& c : {Case{space(0, 4), false, true}, Case{space(3, 4), true, false},
                          Case{space(1, 4), true, true}, Case{std::nullopt, true, true}}) {
        const auto m = make(c.current);
        const QList<QAction*> list = items(*m);
        EXPECT_EQ(m->title(), QStringLiteral("Spaces"));
        ASSERT_GE(list.size(), 3);
        EXPECT_EQ(list[0]->text(), QStringLiteral("Switch Left"));
        EXPECT_EQ(list[0]->isEnabled(), c.left);
        EXPECT_EQ(list[1]->text(), QStringLiteral("Switch Right"));
        EXPECT_EQ(list[1]->isEnabled(), c.right);
        if (!c.current) {
            ASSERT_EQ(list.size(), 3);
            EXPECT_EQ(list[2]->text(), QStringLiteral("No Spaces found"));
            EXPECT_FALSE(list[2]->isEnabled());
            continue;
        }
        ASSERT_EQ(list.size(), 2 + c.current->count);
        for (int n = 1; n <= c.current->count; ++n) {
            EXPECT_EQ(list[1 + n]->text(), QStringLiteral("Space %1").arg(n));
            EXPECT_EQ(list[1 + n]->isChecked(), n == c.current->index + 1);
        }
    }
}

TEST_F(SpacesMenuTest, ItemsShowTheirShortcuts)
{
    const auto m = make(space(0, 12));
    const QList<QAction*> list = items(*m);
    EXPECT_EQ(list[0]->shortcut(), QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::Key_Left));
    EXPECT_EQ(list[2]->shortcut(), QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::Key_1));
    EXPECT_EQ(list[11]->shortcut(), QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::Key_0));
    EXPECT_TRUE(list[12]->shortcut().isEmpty());
    EXPECT_TRUE(list[13]->shortcut().isEmpty());

    // A move rebound to a double tap shows no keys; without a store no item does.
    store.setOverride(ShortcutCommand::spaceLeft, ShortcutBinding::makeDoubleTap(ModifierKey::rightOption));
    const auto rebound = make(space(0, 4));
    EXPECT_TRUE(items(*rebound)[0]->shortcut().isEmpty());
    const auto bare = make(space(0, 4), false);
    for (QAction* a : items(*bare))
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
}

TEST_F(SpacesMenuTest, ItemsCallTheirActions)
{
    QList<int> numbers;
    QList<SpaceDirection> moves;
    menu.switchTo = [&](int n) { numbers.append(n); };
    menu.move = [&](SpaceDirection d) { moves.append(d); };
    const auto m = make(space(2, 6));
    const QList<QAction*> list = items(*m);
    list[6]->trigger();
    list[0]->trigger();
    list[1]->trigger();
    EXPECT_EQ(numbers, QList<int>{5});
    EXPECT_EQ(moves, (QList<SpaceDirection>{SpaceDirection::left, SpaceDirection::right}));
}

} // namespace
