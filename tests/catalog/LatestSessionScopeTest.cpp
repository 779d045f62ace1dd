#include "catalog/LatestSessionScope.h"

#include "catalog/ProjectCatalog.h"
#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"

#include "support/TempHome.h"
#include "catalog/CatalogPrinters.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'750'000'000 + seconds, Qt::UTC);
}

} // namespace

namespace {

const QString claude = QStringLiteral("claude");

ThreadRecord record(const QString& path, const QString& thread, qint64 lastActive,
                    std::optional<qint64> focused = std::nullopt, std::optional<QString> projectName = std::nullopt)
{
    ThreadRecord r;
    r.providerID = claude;
    r.projectPath = path;
    r.threadID = thread;
    r.name = QStringLiteral("name of ") + thread;
    r.lastActive = at(lastActive);
    r.projectName = projectName;
    if (focused)
        r.focusedAt = at(*focused);
    return r;
}

AgentSession session(const QString& thread, AgentSession::State state, qint64 since,
                     std::optional<QString> path = std::nullopt)
{
    AgentSession s;
    s.id = QStringLiteral("claude.") + thread;
    s.name = thread;
    s.state = state;
    s.since = at(since);
    s.threadID = thread;
    s.projectPath = path;
    return s;
}

NoteScope scopeOf(std::optional<QString> path, std::optional<QString> projectName, std::optional<QString> thread,
                  std::optional<QString> threadName)
{
    return NoteScope{claude, QStringLiteral("Claude"), path, projectName, thread, threadName};
}

} // namespace

TEST(LatestSessionScopeTest, PicksTheConversationInFrontLast)
{
    TempHome home;
    struct Case {
        const char* name;
        ThreadRecords history;
        QList<AgentSession> sessions;
        NoteScope expected;
    };
    const std::vector<Case> cases{
        {"no sessions, no projects", {}, {}, scopeOf(std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        {"sessions unknown to the catalog: the first in session order",
         {},
         {session(QStringLiteral("c:idle"), AgentSession::State::Idle, 50, QStringLiteral("/w/idle")),
          session(QStringLiteral("c:wait"), AgentSession::State::Waiting, 10, QStringLiteral("~/proj/"))},
         scopeOf(home.path() + QStringLiteral("/proj"), std::nullopt, QStringLiteral("c:wait"), std::nullopt)},
        {"the session whose thread was focused last",
         {record(QStringLiteral("/w/a"), QStringLiteral("c:a"), 5, 100, QStringLiteral("Alpha")),
          record(QStringLiteral("/w/b"), QStringLiteral("c:b"), 5, 200)},
         {session(QStringLiteral("c:a"), AgentSession::State::Waiting, 10, QStringLiteral("/w/a")),
          session(QStringLiteral("c:b"), AgentSession::State::Idle, 10, QStringLiteral("/w/b"))},
         scopeOf(QStringLiteral("/w/b"), std::nullopt, QStringLiteral("c:b"), QStringLiteral("name of c:b"))},
        {"no sessions: equal activity without focus keeps the first listed",
         {record(QStringLiteral("/w/a"), QStringLiteral("c:1"), 7), record(QStringLiteral("/w/a"), QStringLiteral("c:2"), 7)},
         {},
         scopeOf(QStringLiteral("/w/a"), std::nullopt, QStringLiteral("c:1"), QStringLiteral("name of c:1"))},
        {"no sessions: an old focus beats recent activity",
         {record(QStringLiteral("/w/a"), QStringLiteral("c:new"), 900),
          record(QStringLiteral("/w/b"), QStringLiteral("c:old"), 1, 1, QStringLiteral("Beta"))},
         {},
         scopeOf(QStringLiteral("/w/b"), QStringLiteral("Beta"), QStringLiteral("c:old"), QStringLiteral("name of c:old"))},
    };
    for (const Case& c : cases) {
        platform::ManualTimerSource timers;
        ProjectCatalog catalog(QList<ProjectCatalog::HistorySource>{}, timers);
        catalog.apply(c.history);
        EXPECT_EQ(latestSessionScope(claude, QStringLiteral("Claude"), c.sessions, &catalog, UnknownThreadName::none),
                  c.expected)
            << c.name;
    }
}

TEST(LatestSessionScopeTest, SessionNameRuleNamesThreadsTheCatalogDoesNotKnow)
{
    platform::ManualTimerSource timers;
    ProjectCatalog catalog(QList<ProjectCatalog::HistorySource>{}, timers);
    catalog.apply({record(QStringLiteral("/w/a"), QStringLiteral("c:a"), 5, 100, QStringLiteral("Alpha"))});
    const QList<AgentSession> unknown{session(QStringLiteral("c:x"), AgentSession::State::Busy, 10, QStringLiteral("/w/x"))};
    const QList<AgentSession> known{session(QStringLiteral("c:a"), AgentSession::State::Busy, 10, QStringLiteral("/w/a"))};

    EXPECT_EQ(latestSessionScope(claude, QStringLiteral("Claude"), unknown, &catalog, UnknownThreadName::none),
              scopeOf(QStringLiteral("/w/x"), std::nullopt, QStringLiteral("c:x"), std::nullopt));
    EXPECT_EQ(latestSessionScope(claude, QStringLiteral("Claude"), unknown, &catalog, UnknownThreadName::sessionName),
              scopeOf(QStringLiteral("/w/x"), std::nullopt, QStringLiteral("c:x"), QStringLiteral("c:x")));
    EXPECT_EQ(latestSessionScope(claude, QStringLiteral("Claude"), known, &catalog, UnknownThreadName::sessionName),
              scopeOf(QStringLiteral("/w/a"), QStringLiteral("Alpha"), QStringLiteral("c:a"), QStringLiteral("name of c:a")));
    // Without a catalog only the sessions count: the first in session order, named by itself.
    EXPECT_EQ(latestSessionScope(claude, QStringLiteral("Claude"), unknown, nullptr, UnknownThreadName::sessionName),
              scopeOf(QStringLiteral("/w/x"), std::nullopt, QStringLiteral("c:x"), QStringLiteral("c:x")));
    EXPECT_EQ(latestSessionScope(claude, QStringLiteral("Claude"), {}, nullptr, UnknownThreadName::sessionName),
              scopeOf(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
}
