#include "notes/NoteJson.h"
#include "catalog/NoteScope.h"
#include "catalog/CatalogPrinters.h"

#include <gtest/gtest.h>

namespace {

QStringList labels(const NoteScope& scope)
{
    QStringList result;
    for (const NoteScope::Breadcrumb& crumb : scope.breadcrumbs())
        result.append(crumb.label);
    return result;
}

} // namespace

TEST(NoteScopeTest, EmptyOrNamesOnlyIsNotes)
{
    EXPECT_TRUE(NoteScope{}.breadcrumbs().isEmpty());
    EXPECT_EQ(NoteScope{}.label(), QStringLiteral("Notes"));
    NoteScope named;
    named.providerName = QStringLiteral("Claude");
    EXPECT_TRUE(named.breadcrumbs().isEmpty());
    EXPECT_EQ(named.label(), QStringLiteral("Notes"));
}

TEST(NoteScopeTest, ProviderAndProjectLevels)
{
    NoteScope scope;
    scope.providerID = QStringLiteral("claude");
    scope.projectPath = QStringLiteral("/home/me/app/");
    EXPECT_EQ(labels(scope), (QStringList{QStringLiteral("claude"), QStringLiteral("app")}));
    EXPECT_EQ(scope.label(), QStringLiteral("app"));
    const NoteScope project = scope.breadcrumbs().at(1).scope;
    EXPECT_EQ(project.providerID, QStringLiteral("claude"));
    EXPECT_EQ(project.projectPath, QStringLiteral("/home/me/app/"));
    EXPECT_FALSE(project.threadID);
    NoteScope provider = scope.breadcrumbs().at(0).scope;
    EXPECT_FALSE(provider.projectPath);

    scope.projectName = QStringLiteral("App");
    scope.providerName = QStringLiteral("Claude Code");
    EXPECT_EQ(labels(scope), (QStringList{QStringLiteral("Claude Code"), QStringLiteral("App")}));
}

TEST(NoteScopeTest, ThreadAndOddPaths)
{
    NoteScope thread;
    thread.threadID = QStringLiteral("codex:1");
    EXPECT_EQ(thread.label(), QStringLiteral("Thread"));
    ASSERT_EQ(thread.breadcrumbs().size(), 1);
    EXPECT_EQ(thread.breadcrumbs().at(0).scope, thread);

    NoteScope root;
    root.projectPath = QStringLiteral("/");
    EXPECT_EQ(root.label(), QStringLiteral("/"));
    root.projectPath = QString();
    EXPECT_EQ(root.label(), QString());
    ASSERT_EQ(root.breadcrumbs().size(), 1);
}

TEST(NoteScopeTest, ProjectNameTakesPartInEqualityAndHash)
{
    NoteScope a;
    a.providerID = QStringLiteral("codex");
    NoteScope b = a;
    b.projectName = QStringLiteral("x");
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    NoteScope empty;
    NoteScope emptyText;
    emptyText.threadName = QString();
    EXPECT_NE(empty, emptyText);
    EXPECT_NE(qHash(empty), qHash(emptyText));
}

TEST(NoteScopeTest, EmptyScopeIsAnEmptyObject)
{
    EXPECT_TRUE(NoteJson::toJson(NoteScope{}).isEmpty());
    const NoteJson::PanelState state = NoteJson::decodePanelState(R"({"activeScope": {}})");
    EXPECT_EQ(state.activeScope, NoteScope{});
    const NoteJson::PanelState nulls = NoteJson::decodePanelState(
        R"({"activeSectionID": null, "activeScope": {"providerID": null, "threadID": "t", "x": 1}})");
    EXPECT_FALSE(nulls.activeSectionID);
    NoteScope expected;
    expected.threadID = QStringLiteral("t");
    EXPECT_EQ(nulls.activeScope, expected);
}
