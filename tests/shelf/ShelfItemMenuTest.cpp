#include "shelf/ShelfItemMenu.h"
#include "shelf/ShelfViewModel.h"
#include "catalog/CatalogPrinters.h"
#include "shelfstore/ShelfPrinters.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The menu's entries as text: submenus as "title>", separators as "-".
QStringList entries(const QMenu& menu)
{
    QStringList list;
    for (QAction* action : menu.actions())
        list.append(action->isSeparator() ? QStringLiteral("-")
                                          : action->text() + (action->menu() ? QStringLiteral(">") : QString()));
    return list;
}

QMenu* submenu(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    ADD_FAILURE() << "no submenu " << title.toStdString();
    return nullptr;
}

QAction* action(const QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions()) {
        if (a->text() == text)
            return a;
    }
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

class ShelfItemMenuTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ShelfStore store{dir.filePath(QStringLiteral("Tray"))};
    ShelfViewModel model{store};
    ShelfStore::Item item{QUuid::createUuid(), ShelfStore::Item::Kind::text, QStringLiteral("t.txt"), QStringLiteral("t"), {}};

    void SetUp() override
    {
        ThreadEntry plain{QStringLiteral("th-1"), QStringLiteral("Fix the build"), {}, std::nullopt, std::nullopt, std::nullopt};
        ThreadEntry live = plain;
        live.threadID = QStringLiteral("th-2");
        live.name = QStringLiteral("Ship it");
        live.session = AgentSession{};
        ProjectEntry titled{QStringLiteral("/work/alpha"), {plain, live}, std::nullopt, QStringLiteral("Alpha")};
        ProjectEntry untitled{QStringLiteral("/work/zeta"), {}, std::nullopt, std::nullopt};
        model.setApps({{QStringLiteral("claude"), QStringLiteral("Claude")}, {QStringLiteral("codex"), QStringLiteral("Codex")}});
        model.setTree({{QStringLiteral("claude"), {titled, untitled}}});
    }
};

TEST_F(ShelfItemMenuTest, OffersEveryAppProjectAndConversation)
{
    QMenu menu;
    int previews = 0;
    buildShelfItemMenu(menu, item, model, [&] { ++previews; });
    EXPECT_EQ(entries(menu), (QStringList{"Preview", "-", "File in Claude>", "File in Codex>", "-", "Remove from Shelf"}));
    QMenu* claude = submenu(menu, QStringLiteral("File in Claude"));
    EXPECT_EQ(entries(*claude), (QStringList{"Alpha>", "zeta>", "-", "Under Claude, no project"}));
    EXPECT_EQ(entries(*submenu(*claude, QStringLiteral("Alpha"))),
              (QStringList{"Fix the build", QString::fromUtf8("Ship it  \u25CF"), "-", "Under Alpha, no conversation"}));
    EXPECT_EQ(entries(*submenu(*claude, QStringLiteral("zeta"))), QStringList{"Under zeta, no conversation"});
    EXPECT_EQ(entries(*submenu(menu, QStringLiteral("File in Codex"))), QStringList{"Under Codex, no project"});

    action(menu, QStringLiteral("Preview"))->trigger();
    EXPECT_EQ(previews, 1);
}

TEST_F(ShelfItemMenuTest, FilingAndRemovalGoThroughTheModel)
{
    QMenu menu;
    buildShelfItemMenu(menu, item, model, {});
    // Without callbacks nothing happens.
    action(*submenu(menu, QStringLiteral("File in Codex")), QStringLiteral("Under Codex, no project"))->trigger();
    action(menu, QStringLiteral("Remove from Shelf"))->trigger();

    QList<NoteScope> filed;
    QList<QUuid> removed;
    model.onFile = [&](const ShelfStore::Item& i, const NoteScope& scope) {
        EXPECT_EQ(i, item);
        filed.append(scope);
    };
    model.onRemove = [&](const ShelfStore::Item& i) { removed.append(i.id); };
    QMenu* claude = submenu(menu, QStringLiteral("File in Claude"));
    action(*submenu(*claude, QStringLiteral("Alpha")), QString::fromUtf8("Ship it  \u25CF"))->trigger();
    action(*submenu(*claude, QStringLiteral("zeta")), QStringLiteral("Under zeta, no conversation"))->trigger();
    action(*claude, QStringLiteral("Under Claude, no project"))->trigger();
    action(menu, QStringLiteral("Remove from Shelf"))->trigger();

    const auto s = [](std::optional<QString> v) { return v; };
    ASSERT_EQ(filed.size(), 3);
    EXPECT_EQ(filed[0], (NoteScope{s("claude"), s("Claude"), s("/work/alpha"), s("Alpha"), s("th-2"), s("Ship it")}));
    EXPECT_EQ(filed[1], (NoteScope{s("claude"), s("Claude"), s("/work/zeta"), std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(filed[2], (NoteScope{s("claude"), s("Claude"), std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(removed, QList<QUuid>{item.id});
}

TEST(ShelfViewModelTest, CountTextAndStoreChanges)
{
    EXPECT_EQ(ShelfViewModel::countText(0), QStringLiteral("0 items"));
    EXPECT_EQ(ShelfViewModel::countText(1), QStringLiteral("1 item"));
    EXPECT_EQ(ShelfViewModel::countText(12), QStringLiteral("12 items"));

    // The store's messages reach the views through the model.
    QTemporaryDir dir;
    ShelfStore store(dir.filePath(QStringLiteral("Tray")));
    ShelfViewModel model(store);
    QSignalSpy changed(&model, &ShelfViewModel::changed);
    QFile index(store.index());
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("not json");
    index.close();
    store.load();
    EXPECT_GE(changed.size(), 1);
    EXPECT_TRUE(model.store().loadError());
}

} // namespace
