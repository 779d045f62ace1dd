#include "catalog/ProjectCatalog.h"

#include "CatalogFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace catalogtest;
using State = AgentSession::State;

namespace {

QStringList threadIDs(const ProjectEntry& project)
{
    QStringList ids;
    for (const ThreadEntry& thread : project.threads)
        ids.append(thread.threadID);
    return ids;
}

QStringList paths(const QList<ProjectEntry>& projects)
{
    QStringList result;
    for (const ProjectEntry& project : projects)
        result.append(project.path);
    return result;
}

} // namespace

TEST(CatalogTreeTest, NothingGivesAnEmptyTree)
{
    EXPECT_TRUE(buildTree({}, {}).isEmpty());
    // A provider whose only session has no folder has no key at all.
    const LiveSessions sessions{{QStringLiteral("grok"), {session("grok.1", "grok:1", std::nullopt, State::Busy, 0)}}};
    EXPECT_TRUE(buildTree(sessions, {}).isEmpty());
}

TEST(CatalogTreeTest, OneProjectForEverySpellingOfAFolder)
{
    TempHome home;
    const QString full = home.path() + QStringLiteral("/x");
    const ThreadRecords history{record("codex", "~/x", "codex:a", "A", 10), record("codex", full, "codex:b", "B", 20),
                                record("codex", full + "//", "codex:c", "C", 30)};
    const CatalogTree tree = buildTree({}, history);
    ASSERT_EQ(tree.value("codex").size(), 1);
    const ProjectEntry project = tree.value("codex").first();
    EXPECT_EQ(project.path, full);
    EXPECT_EQ(threadIDs(project), (QStringList{"codex:c", "codex:b", "codex:a"}));
    EXPECT_EQ(project.lastActive, at(30));
    EXPECT_EQ(project.displayTitle(), QStringLiteral("x"));
}

TEST(CatalogTreeTest, DuplicatesMergeLaterActivityWinsTiesKeepTheEarlierRecord)
{
    ThreadRecord first = record("cursor", "/p", "cursor:t", "first", 10);
    first.link = QUrl(QStringLiteral("x://first"));
    ThreadRecord tie = record("cursor", "/p", "cursor:t", "tie", 10);
    auto project = buildTree({}, {first, tie}).value("cursor").first();
    ASSERT_EQ(project.threads.size(), 1);
    EXPECT_EQ(project.threads[0].name, QStringLiteral("first"));

    ThreadRecord later = record("cursor", "/p", "cursor:t", "later", 11);
    project = buildTree({}, {first, later}).value("cursor").first();
    ASSERT_EQ(project.threads.size(), 1);
    EXPECT_EQ(project.threads[0].name, QStringLiteral("later"));
    EXPECT_FALSE(project.threads[0].link.has_value()); // replaced whole

    // A project name survives the record that carried it losing to a newer one.
    ThreadRecord named = record("codex", "/q", "codex:t", "old", 5);
    named.projectName = QStringLiteral("Quill");
    project = buildTree({}, {named, record("codex", "/q", "codex:t", "new", 6)}).value("codex").first();
    EXPECT_EQ(project.title, QStringLiteral("Quill"));
    EXPECT_EQ(project.displayTitle(), QStringLiteral("Quill"));
    EXPECT_EQ(project.threads[0].name, QStringLiteral("new"));
}

TEST(CatalogTreeTest, SessionsJoinTheirThreadsOrFormTheirOwn)
{
    ThreadRecord history = record("claude", "/p", "claude:h", "From history", 100);
    history.focusedAt = at(90);
    const LiveSessions sessions{
        {QStringLiteral("claude"),
         {session("claude.1", "claude:h", QStringLiteral("/p/"), State::Busy, 50),   // earlier than history
          session("claude.2", "claude:new", QStringLiteral("/p"), State::Idle, 70),  // no record
          session("claude.3", "claude:h", QStringLiteral("/elsewhere"), State::Busy, 80)}}};
    const CatalogTree tree = buildTree(sessions, {history});
    const QList<ProjectEntry> projects = tree.value("claude");
    ASSERT_EQ(paths(projects), (QStringList{"/p", "/elsewhere"}));

    const ProjectEntry& p = projects[0];
    ASSERT_EQ(threadIDs(p), (QStringList{"claude:h", "claude:new"}));
    EXPECT_EQ(p.threads[0].name, QStringLiteral("From history"));
    EXPECT_EQ(p.threads[0].lastActive, at(100)); // since was earlier
    EXPECT_EQ(p.threads[0].focusedAt, at(90));
    EXPECT_EQ(p.threads[0].session->id, QStringLiteral("claude.1"));
    EXPECT_EQ(p.threads[1].name, QStringLiteral("session claude.2"));
    EXPECT_EQ(p.threads[1].lastActive, at(70));
    EXPECT_FALSE(p.threads[1].link.has_value());
    EXPECT_TRUE(p.hasLiveThread());

    // A later since moves the thread's activity.
    const LiveSessions later{{QStringLiteral("claude"), {session("claude.1", "claude:h", QStringLiteral("/p"), State::Busy, 500)}}};
    EXPECT_EQ(buildTree(later, {history}).value("claude")[0].threads[0].lastActive, at(500));
}

TEST(CatalogTreeTest, DisplayOrder)
{
    const ThreadRecords history{
        record("codex", "/old-live", "codex:ol", "old live", 1),  record("codex", "/recent", "codex:r", "recent", 1000),
        record("codex", "/Beta", "codex:b", "b", 10),             record("codex", "/alpha", "codex:a", "a", 10),
        record("codex", "/mixed", "codex:m1", "zeta", 300),       record("codex", "/mixed", "codex:m2", "Alpha", 300),
        record("codex", "/mixed", "codex:m3", "newest", 400)};
    const LiveSessions sessions{
        {QStringLiteral("codex"),
         {session("codex.ol", "codex:ol", QStringLiteral("/old-live"), State::Idle, 2),
          session("codex.busy", "codex:mb", QStringLiteral("/mixed"), State::Busy, 900),
          session("codex.wait", "codex:mw", QStringLiteral("/mixed"), State::Waiting, 200)}}};
    const QList<ProjectEntry> projects = buildTree(sessions, history).value("codex");
    // Live projects first (the newer one first), then by activity, then by title ignoring case.
    EXPECT_EQ(paths(projects), (QStringList{"/mixed", "/old-live", "/recent", "/alpha", "/Beta"}));
    // Waiting before busy even though busy started later; then non-live, newest first, ties by name.
    EXPECT_EQ(threadIDs(projects[0]), (QStringList{"codex:mw", "codex:mb", "codex:m3", "codex:m2", "codex:m1"}));
}

TEST(CatalogTreeTest, SortSessionsRanksWaitingBusyIdleThenLaterFirst)
{
    QList<AgentSession> list{session("i", "t", {}, State::Idle, 9), session("b1", "t", {}, State::Busy, 1),
                             session("w", "t", {}, State::Waiting, 0), session("b2", "t", {}, State::Busy, 5)};
    sortSessions(list);
    QStringList ids;
    for (const AgentSession& s : list)
        ids.append(s.id);
    EXPECT_EQ(ids, (QStringList{"w", "b2", "b1", "i"}));
}

TEST(CatalogLiveSessionsTest, ProcessTreeFirstThenTheOnlySessionOfTheApplication)
{
    // 100 is the application; 300 and 400 run below it, 500 does not.
    const auto ancestry = [](qint32 pid) -> QList<qint32> {
        switch (pid) {
        case 300: return {300, 200, 100};
        case 400: return {400, 100};
        default: return {pid, 1};
        }
    };
    auto claude = session("claude.300", "claude:a", {}, State::Busy, 0);
    claude.pid = 300;
    auto codex = session("codex.400", "codex:b", {}, State::Busy, 0);
    codex.pid = 400;
    auto other = session("cursor.500", "cursor:c", {}, State::Busy, 0);
    other.pid = 500;
    other.bundleID = QStringLiteral("cursor");
    auto noPid = session("cursor.x", "cursor:d", {}, State::Busy, 0);
    noPid.bundleID = QStringLiteral("cursor");

    LiveSessions sessions{{"codex", {codex}}, {"claude-work", {claude}}, {"cursor", {other}}};
    auto found = ProjectCatalog::liveSessions(100, QStringLiteral("cursor"), sessions, ancestry);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].providerID, QStringLiteral("claude-work"));
    EXPECT_EQ(found[1].providerID, QStringLiteral("codex"));

    // Nothing in the process tree: the one session of the application id.
    found = ProjectCatalog::liveSessions(999, QStringLiteral("cursor"), sessions, ancestry);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].session.id, QStringLiteral("cursor.500"));
    // Two of them: none.
    sessions["cursor"].append(noPid);
    EXPECT_TRUE(ProjectCatalog::liveSessions(999, QStringLiteral("cursor"), sessions, ancestry).isEmpty());
    EXPECT_TRUE(ProjectCatalog::liveSessions(999, std::nullopt, sessions, ancestry).isEmpty());
}
