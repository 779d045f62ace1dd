#include "catalogreaders/AntigravityConversations.h"
#include "catalog/CodexProjectHistory.h"
#include "catalogreaders/CursorWorkspaces.h"
#include "catalog/ProjectCatalog.h"

#include "CatalogFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace catalogtest;

namespace {

const QDateTime sourcesNov14 = QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC); // 1,700,000,000 s

QStringList ids(const ThreadRecords& records)
{
    QStringList result;
    for (const ThreadRecord& r : records)
        result.append(r.threadID);
    return result;
}

// ---- Codex ----

class CodexHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(home.path()).mkpath(QStringLiteral(".codex/sqlite"));
        makeDatabase(stateStore(), R"sql(
            CREATE TABLE threads(id TEXT, title TEXT, cwd TEXT, created_at_ms TEXT, updated_at_ms TEXT,
                                 archived INTEGER, thread_source TEXT);
            INSERT INTO threads VALUES ('both', 'state title', '/work/app', '1700000000000', '1700000000000', 0, 'user');
            INSERT INTO threads VALUES ('plain', '', '/work/lib', 'soon', '1700000100000', 0, 'user');
            INSERT INTO threads VALUES ('archived', 'x', '/work/app', '1', '1700000200000', 1, 'user');
            INSERT INTO threads VALUES ('nocwd', 'x', '', '1', '1700000200000', 0, 'user');
            INSERT INTO threads VALUES ('exec', 'x', '/work/app', '1', '1700000200000', 0, 'exec');
            INSERT INTO threads VALUES ('badtime', 'x', '/work/app', '1', ' 1700000200000', 0, 'user');
        )sql");
        makeDatabase(desktopStore(), R"sql(
            CREATE TABLE local_thread_catalog(thread_id TEXT, display_title TEXT, cwd TEXT,
                                              source_created_at TEXT, source_updated_at TEXT);
            INSERT INTO local_thread_catalog VALUES ('both', 'Desktop title', '/elsewhere', '1', '1800000000');
            INSERT INTO local_thread_catalog VALUES ('desk', 'Only here', '/work/app', '1699999000', '1700000000');
            INSERT INTO local_thread_catalog VALUES ('plain', '', '/work/other', '1', '1');
        )sql");
    }
    QString stateStore() const { return home.path() + "/.codex/state_5.sqlite"; }
    QString desktopStore() const { return home.path() + "/.codex/sqlite/codex-dev.db"; }
    QString globalState() const { return home.path() + "/.codex/.codex-global-state.json"; }
    ThreadRecords read() const { return ProjectCatalog::codexSource(); }

    TempHome home;
};

TEST_F(CodexHistoryTest, BothStoresMergeWithoutProjectList)
{
    const ThreadRecords records = read();
    // State store rows newest first, then rows only the desktop store holds.
    ASSERT_EQ(ids(records), (QStringList{"codex:plain", "codex:both", "codex:desk"}));

    // In both stores: the state store's folder and times, the desktop store's title.
    const ThreadRecord& both = records[1];
    EXPECT_EQ(both.projectPath, QStringLiteral("/work/app"));
    EXPECT_EQ(both.name, QStringLiteral("Desktop title"));
    EXPECT_EQ(both.lastActive, sourcesNov14);
    EXPECT_EQ(both.startedAt, sourcesNov14);
    EXPECT_EQ(both.link, QUrl(QStringLiteral("codex://threads/both")));
    EXPECT_FALSE(both.projectName.has_value());

    // An empty title in both: the id's first 8 characters; a bad start time: none.
    EXPECT_EQ(records[0].name, QStringLiteral("plain"));
    EXPECT_FALSE(records[0].startedAt.has_value());
    EXPECT_EQ(records[0].projectPath, QStringLiteral("/work/lib"));

    // Desktop times are seconds.
    EXPECT_EQ(records[2].lastActive, sourcesNov14);
    EXPECT_EQ(records[2].startedAt, sourcesNov14.addSecs(-1000));
}

TEST_F(CodexHistoryTest, TheDesktopProjectListFilesEveryThread)
{
    makeDatabase(desktopStore() + ".more", ""); // unrelated file beside the stores is ignored
    QFile file(globalState());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"json({
        "local-projects": {
            "p-late": {"name": "Late", "rootPaths": ["/work/app"]},
            "p-app": {"name": "App", "rootPaths": ["/work/app/", "/x"]},
            "p-lib": {"name": "Lib", "rootPaths": ["/work/lib"]},
            "p-broken": {"name": 3, "rootPaths": ["/work/other"]}
        },
        "project-order": ["p-app", "p-lib", "p-late"],
        "thread-project-assignments": {"both": {"projectId": "p-lib"}, "desk": {"projectId": "p-broken"}},
        "projectless-thread-ids": ["plain"]
    })json");
    file.close();
    const ThreadRecords records = read();
    // "both" is assigned to Lib although its folder is App; "desk" to a project that is not
    // usable; "plain" is projectless.
    ASSERT_EQ(ids(records), QStringList{"codex:both"});
    EXPECT_EQ(records[0].projectPath, QStringLiteral("/work/lib"));
    EXPECT_EQ(records[0].projectName, QStringLiteral("Lib"));

    // Unassigned: the first project (in project order) whose root is the folder.
    const auto projects = CodexProjectHistory::desktopProjects(globalState());
    ASSERT_TRUE(projects.has_value());
    ASSERT_EQ(projects->projects.size(), 3);
    EXPECT_EQ(projects->project(QStringLiteral("new"), QStringLiteral("/work/app"))->id, QStringLiteral("p-app"));
    EXPECT_FALSE(projects->project(QStringLiteral("new"), QStringLiteral("/nowhere")).has_value());
}

TEST_F(CodexHistoryTest, AStateFileWithoutUsableProjectsIsNoProjectList)
{
    const QList<QPair<QByteArray, int>> cases{{R"({"other": 1})", 3}, {R"({"local-projects": []})", 3},
                                                {"not json", 3}, {R"({"local-projects": {}})", 0}};
    for (const auto& [content, count] : cases) {
        QFile file(globalState());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_EQ(read().size(), count) << content.constData();
    }
}

TEST_F(CodexHistoryTest, AMissingStoreLeavesTheOther)
{
    QFile::remove(stateStore());
    EXPECT_EQ(ids(read()), (QStringList{"codex:both", "codex:desk", "codex:plain"})); // desktop store order
    QFile::remove(desktopStore());
    EXPECT_TRUE(read().isEmpty());
}

TEST(CodexLinksTest, IdsStayOnePathSegment)
{
    EXPECT_EQ(CodexProjectHistory::threadLink(QStringLiteral("019a-b"))->toString(), QStringLiteral("codex://threads/019a-b"));
    const QUrl odd = *CodexProjectHistory::threadLink(QStringLiteral("../x?y=1#z"));
    EXPECT_EQ(odd.toString(QUrl::FullyEncoded), QStringLiteral("codex://threads/..%2Fx%3Fy%3D1%23z"));
    EXPECT_FALSE(odd.hasQuery());
    EXPECT_FALSE(odd.hasFragment());
}

// ---- Cursor ----

class CursorHistoryTest : public ::testing::Test {
protected:
    QString root() const { return home.path() + "/.config/Cursor/User/workspaceStorage"; }
    void workspace(const QString& name, const QByteArray& json, const char* composers)
    {
        home.write(".config/Cursor/User/workspaceStorage/" + name + "/workspace.json", json);
        if (!composers)
            return;
        const QString db = root() + "/" + name + "/state.vscdb";
        makeDatabase(db, "CREATE TABLE ItemTable(key TEXT, value TEXT);");
        const QByteArray insert = "INSERT INTO ItemTable VALUES ('composer.composerData', '" + QByteArray(composers) + "');";
        makeDatabase(db, insert.constData());
    }
    TempHome home;
};

TEST_F(CursorHistoryTest, ComposersBecomeThreadsOfTheirWorkspaceFolder)
{
    workspace("a", R"({"folder": "file:///Users/me/My%20App"})",
              R"({"allComposers": [{"composerId": "c1", "name": "Fix login", "lastUpdatedAt": 1700000000000,
                                    "createdAt": 1699999999000},
                                   {"composerId": "c2-long-id"}, {"name": "no id"}, {"composerId": "c3", "name": ""}]})");
    workspace("b", R"({"folder": "file:///work/b"})", R"({"allComposers": [{"composerId": "c1", "name": "Again"}]})");
    workspace("c", R"({"folder": "vscode-remote://ssh-remote+h/x"})", R"({"allComposers": [{"composerId": "r"}]})");
    workspace("d", R"({"other": 1})", nullptr);
    workspace("e", R"({"folder": "file:///work/e"})", nullptr); // no database: a workspace without threads

    EXPECT_EQ(CursorWorkspaces::workspaces(root()).size(), 3);
    const ThreadRecords records = ProjectCatalog::cursorSource();
    ASSERT_EQ(ids(records), (QStringList{"cursor:c1", "cursor:c2-long-id", "cursor:c3", "cursor:c1"}));
    EXPECT_EQ(records[0].projectPath, QStringLiteral("/Users/me/My App"));
    EXPECT_EQ(records[0].name, QStringLiteral("Fix login"));
    EXPECT_EQ(records[0].lastActive, sourcesNov14);
    EXPECT_EQ(records[0].startedAt, sourcesNov14.addSecs(-1));
    EXPECT_EQ(records[1].name, QStringLiteral("c2-long-"));
    const QDateTime written = QFileInfo(root() + "/a/workspace.json").lastModified().toUTC();
    EXPECT_EQ(records[1].lastActive, written);
    EXPECT_EQ(records[2].name, QString());
    EXPECT_EQ(records[3].projectPath, QStringLiteral("/work/b"));

    const auto folders = CursorWorkspaces::composerFolders(root());
    EXPECT_EQ(folders.value("c1"), QStringLiteral("/work/b"));
    EXPECT_EQ(folders.value("c3"), QStringLiteral("/Users/me/My App"));
}

TEST_F(CursorHistoryTest, ComposerDataOfAnotherShapeGivesNothing)
{
    workspace("a", R"({"folder": "file:///w"})", R"({"allComposers": [{"composerId": "ok"}, 3]})");
    workspace("b", R"({"folder": "file:///w2"})", R"([1, 2])");
    EXPECT_TRUE(ProjectCatalog::cursorSource().isEmpty());
    EXPECT_EQ(CursorWorkspaces::workspaces(root()).size(), 2);
}

// ---- Antigravity ----

class AntigravityHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(home.path()).mkpath(QStringLiteral(".gemini/antigravity")); }
    void rows(const char* inserts)
    {
        const QByteArray sql = QByteArray(R"sql(
            CREATE TABLE conversation_summaries(conversation_id TEXT, title TEXT, preview TEXT, workspace_uris TEXT,
                status TEXT, last_modified_time TEXT, parent_conversation_id TEXT, agent_name TEXT, killed INTEGER);
        )sql") + inserts;
        makeDatabase(AntigravityConversations::databasePath(), sql.constData());
    }
    TempHome home;
};

TEST_F(AntigravityHistoryTest, TopLevelConversationsWithAWorkspaceBecomeThreads)
{
    rows(R"sql(
        INSERT INTO conversation_summaries VALUES ('t1', 'Title one', '', '["file:///Users/me/My%20App"]', 'S',
            '2025-05-01 10:20:30.1234567+02:00', '', '', 0);
        INSERT INTO conversation_summaries VALUES ('t2', '', '

Fix the build
more', '["file:///w", "https://x"]', 'S', '2025-05-01T10:20:30Z', '', '', 0);
        INSERT INTO conversation_summaries VALUES ('sub', 'x', '', '["file:///w"]', 'S', '2025-05-01T10:20:30Z', 't1', '', 0);
        INSERT INTO conversation_summaries VALUES ('agent', 'x', '', '["file:///w"]', 'S', '2025-05-01T10:20:30Z', '', 'code reviewer', 0);
        INSERT INTO conversation_summaries VALUES ('remote', 'x', '', '["https://x", "file:///w"]', 'S', '2025-05-01T10:20:30Z', '', '', 0);
        INSERT INTO conversation_summaries VALUES ('nozone', 'x', '', '["file:///w"]', 'S', '2025-05-01 10:20:30', '', '', 0);
        INSERT INTO conversation_summaries VALUES ('killed', 'x', '', '["file:///w"]', 'S', '2025-05-01T10:20:30Z', '', '', 1);
    )sql");
    const auto all = AntigravityConversations::rows(AntigravityConversations::databasePath());
    ASSERT_EQ(all.size(), 5); // no zone, killed: left out
    EXPECT_EQ(all[0].lastModified, QDateTime(QDate(2025, 5, 1), QTime(8, 20, 30, 123), Qt::UTC));
    EXPECT_EQ(all[3].displayTitle(), QStringLiteral("x"));

    const ThreadRecords records = ProjectCatalog::antigravitySource();
    ASSERT_EQ(ids(records), (QStringList{"antigravity:t1", "antigravity:t2"}));
    EXPECT_EQ(records[0].providerID, QStringLiteral("gemini"));
    EXPECT_EQ(records[0].projectPath, QStringLiteral("/Users/me/My App"));
    EXPECT_EQ(records[1].name, QStringLiteral("Fix the build"));
    EXPECT_FALSE(records[1].startedAt.has_value());
}

TEST(AntigravityTitlesTest, FallBackToPreviewAgentThenTheToolName)
{
    AntigravityConversations::Row row;
    EXPECT_EQ(row.displayTitle(), QStringLiteral("Antigravity"));
    row.agentName = QStringLiteral("code REVIEWER");
    EXPECT_EQ(row.displayTitle(), QStringLiteral("Code Reviewer agent"));
    row.preview = QStringLiteral("\n\nFirst line\nsecond");
    EXPECT_EQ(row.displayTitle(), QStringLiteral("First line"));
    EXPECT_FALSE(AntigravityConversations::workspacePath(QString()).has_value());
    EXPECT_FALSE(AntigravityConversations::workspacePath(QStringLiteral("[]")).has_value());
    EXPECT_FALSE(AntigravityConversations::workspacePath(QStringLiteral("[\"file:///a\", 3]")).has_value());
}

TEST_F(AntigravityHistoryTest, AMissingDatabaseOrTableGivesNothing)
{
    EXPECT_TRUE(ProjectCatalog::antigravitySource().isEmpty());
    makeDatabase(AntigravityConversations::databasePath(), "CREATE TABLE other(x);");
    EXPECT_TRUE(AntigravityConversations::rows(AntigravityConversations::databasePath()).isEmpty());
}

} // namespace
