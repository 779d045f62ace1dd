#include "catalogreaders/AntigravityConversations.h"
#include "catalog/ProjectCatalog.h"
#include "claudeprofiles/ClaudeProfiles.h"

#include "CatalogFixtures.h"
#include "support/TempHome.h"
#include "platform/testing/ManualTimerSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace catalogtest;
using namespace std::chrono_literals;

// Every tool's history under one home folder, read by the catalog the application builds.
TEST(CatalogHomeTest, EveryToolsHistoryReachesTheTreeReadOffTheGuiThread)
{
    TempHome home;
    const QString h = home.path();
    home.write(".claude/projects/-p/c1.jsonl",
               R"({"cwd":")" + h.toUtf8() + R"(/proj","timestamp":"2026-01-01T00:00:00Z"})" "\n"
               R"({"type":"user","message":{"content":"Claude thread"}})" "\n");
    home.write(".claude-work/projects/-p/w1.jsonl", R"({"cwd":"~/proj/"})" "\n");
    QDir(h).mkpath(".codex");
    makeDatabase(h + "/.codex/state_5.sqlite", R"sql(
        CREATE TABLE threads(id TEXT, title TEXT, cwd TEXT, created_at_ms TEXT, updated_at_ms TEXT, archived INTEGER,
                             thread_source TEXT);
        INSERT INTO threads VALUES ('x1', 'Codex thread', '/srv/app', '1', '1700000000000', 0, 'user');
    )sql");
    home.write(".config/Cursor/User/workspaceStorage/w/workspace.json", R"({"folder": "file:///srv/app"})");
    makeDatabase(h + "/.config/Cursor/User/workspaceStorage/w/state.vscdb", R"sql(
        CREATE TABLE ItemTable(key TEXT, value TEXT);
        INSERT INTO ItemTable VALUES ('composer.composerData', '{"allComposers":[{"composerId":"k1","name":"Cursor thread"}]}');
    )sql");
    QDir(h).mkpath(".gemini/antigravity");
    makeDatabase(AntigravityConversations::databasePath(), R"sql(
        CREATE TABLE conversation_summaries(conversation_id TEXT, title TEXT, preview TEXT, workspace_uris TEXT,
            status TEXT, last_modified_time TEXT, parent_conversation_id TEXT, agent_name TEXT, killed INTEGER);
        INSERT INTO conversation_summaries VALUES ('g1', 'Antigravity thread', '', '["file:///srv/app"]', '',
            '2026-01-01T00:00:00Z', '', '', 0);
    )sql");

    std::atomic<int> onGuiThread = 0;
    QList<ProjectCatalog::HistorySource> sources;
    for (const auto& source : ProjectCatalog::sourcesFor(ClaudeProfile::discover(h))) {
        sources.append([source, &onGuiThread] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++onGuiThread;
            return source();
        });
    }
    ASSERT_EQ(sources.size(), 5);

    platform::ManualTimerSource timers;
    ProjectCatalog catalog(sources, timers);
    QSignalSpy published(&catalog, &ProjectCatalog::treeChanged);
    catalog.start(120s);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(published.count(), 1);
    EXPECT_EQ(onGuiThread, 0);

    const CatalogTree& tree = catalog.tree();
    EXPECT_EQ(QSet<QString>(tree.keyBegin(), tree.keyEnd()),
              (QSet<QString>{"claude", "claude-work", "codex", "cursor", "gemini"}));
    EXPECT_EQ(tree.value("claude")[0].path, h + "/proj");
    EXPECT_EQ(tree.value("claude")[0].threads[0].name, QStringLiteral("Claude thread"));
    EXPECT_EQ(tree.value("claude-work")[0].path, h + "/proj");
    EXPECT_EQ(tree.value("codex")[0].threads[0].name, QStringLiteral("Codex thread"));
    EXPECT_EQ(tree.value("cursor")[0].path, QStringLiteral("/srv/app"));
    EXPECT_EQ(tree.value("gemini")[0].threads[0].threadID, QStringLiteral("antigravity:g1"));
    EXPECT_TRUE(catalog.lookup("codex", "codex:x1").has_value());
}
