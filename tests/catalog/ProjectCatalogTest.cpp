#include "catalog/ProjectCatalog.h"

#include "CatalogFixtures.h"
#include "platform/testing/ManualTimerSource.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace catalogtest;
using namespace std::chrono_literals;
using State = AgentSession::State;

namespace {

// Sources whose answers a test sets, optionally held at a gate until the test lets them go.
struct ScriptedSource {
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(0);
    std::shared_ptr<std::atomic<bool>> gated = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<QList<ThreadRecords>> answers = std::make_shared<QList<ThreadRecords>>();

    ProjectCatalog::HistorySource source() const
    {
        return [reads = reads, gate = gate, gated = gated, answers = answers] {
            const int n = (*reads)++;
            if (*gated)
                gate->acquire();
            return answers->value(std::min<qsizetype>(n, answers->size() - 1));
        };
    }
};

class CatalogRefreshTest : public ::testing::Test {
protected:
    // Lets every read in flight finish and delivers what they posted.
    void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    platform::ManualTimerSource timers;
    ScriptedSource scripted;
    ThreadRecords first{record("codex", "/a", "codex:1", "one", 10)};
    ThreadRecords second{record("codex", "/a", "codex:1", "one", 10), record("codex", "/b", "codex:2", "two", 20)};
};

} // namespace

TEST_F(CatalogRefreshTest, StartReadsAtOnceThenOnEveryTick)
{
    *scripted.answers = {first, second};
    ProjectCatalog catalog({scripted.source()}, timers);
    QSignalSpy published(&catalog, &ProjectCatalog::treeChanged);
    QSignalSpy reads(&catalog, &ProjectCatalog::readFinished);
    catalog.start(120s);
    settle();
    EXPECT_EQ(catalog.history(), first);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(reads.count(), 1);
    EXPECT_EQ(timers.count(120s), 1);

    timers.fire(120s);
    settle();
    EXPECT_EQ(catalog.history(), second);
    EXPECT_EQ(catalog.tree().value("codex").size(), 2);
    EXPECT_EQ(published.count(), 2);

    // The same history again: no rebuild, no publication.
    timers.fire(120s);
    settle();
    EXPECT_EQ(*scripted.reads, 3);
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(reads.count(), 3); // every finished read is told, changed or not

    catalog.stop();
    EXPECT_EQ(timers.count(), 0);
    EXPECT_EQ(catalog.tree().value("codex").size(), 2); // kept while stopped
}

TEST_F(CatalogRefreshTest, ARefreshDuringAReadStartsNoSecondRead)
{
    *scripted.answers = {first};
    *scripted.gated = true;
    ProjectCatalog catalog({scripted.source()}, timers);
    catalog.start(120s);
    timers.fire(120s);
    catalog.refresh();
    scripted.gate->release(3);
    settle();
    EXPECT_EQ(*scripted.reads, 1);
    EXPECT_EQ(catalog.history(), first);
}

TEST_F(CatalogRefreshTest, StopDuringAReadDropsItAndStartReadsAgainAtOnce)
{
    *scripted.answers = {first, second};
    *scripted.gated = true;
    ProjectCatalog catalog({scripted.source()}, timers);
    QSignalSpy published(&catalog, &ProjectCatalog::treeChanged);
    QSignalSpy reads(&catalog, &ProjectCatalog::readFinished);
    catalog.start(120s);
    catalog.stop();
    scripted.gate->release();
    settle();
    EXPECT_EQ(*scripted.reads, 1);
    EXPECT_TRUE(catalog.history().isEmpty());
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(reads.count(), 0); // a dropped read is not a finished one

    // Restart while a read is in flight: one timer, only the newer read lands.
    *scripted.gated = false;
    catalog.start(120s);
    settle();
    EXPECT_EQ(catalog.history(), second);
    EXPECT_EQ(timers.count(), 1);
}

TEST_F(CatalogRefreshTest, RestartWhileReadingKeepsOneTimerAndTheSecondResult)
{
    *scripted.answers = {first, second};
    *scripted.gated = true;
    ProjectCatalog catalog({scripted.source()}, timers);
    catalog.start(120s);
    // The first read has begun (and holds the first answer) before the restart.
    while (*scripted.reads < 1)
        QThread::yieldCurrentThread();
    catalog.start(120s);
    scripted.gate->release(2);
    settle();
    EXPECT_EQ(*scripted.reads, 2);
    EXPECT_EQ(catalog.history(), second);
    EXPECT_EQ(timers.count(), 1);
}

TEST_F(CatalogRefreshTest, ACatalogGoneDuringAReadTakesNoResult)
{
    *scripted.answers = {first};
    *scripted.gated = true;
    {
        ProjectCatalog catalog({scripted.source()}, timers);
        catalog.start(120s);
    }
    EXPECT_EQ(timers.count(), 0);
    scripted.gate->release();
    settle(); // must not touch the catalog that is gone
    EXPECT_EQ(*scripted.reads, 1);
}

TEST_F(CatalogRefreshTest, SessionsRebuildAndPublishOnlyChanges)
{
    ProjectCatalog catalog(QList<ProjectCatalog::HistorySource>{}, timers);
    QSignalSpy published(&catalog, &ProjectCatalog::treeChanged);
    const LiveSessions live{{QStringLiteral("codex"), {session("codex.1", "codex:1", QStringLiteral("/a"), State::Busy, 5)}}};
    catalog.setSessions(live);
    ASSERT_EQ(published.count(), 1);
    ASSERT_EQ(catalog.tree().value("codex").size(), 1);
    EXPECT_TRUE(catalog.tree().value("codex")[0].threads[0].isLive());

    // A session without a folder changes the sessions but not the tree.
    LiveSessions more = live;
    more.insert(QStringLiteral("grok"), {session("grok.1", "grok:1", std::nullopt, State::Busy, 5)});
    catalog.setSessions(more);
    EXPECT_EQ(published.count(), 1);
}

TEST_F(CatalogRefreshTest, Lookups)
{
    ThreadRecord early = record("codex", "/home/u/x", "codex:1", "one", 100);
    early.startedAt = at(50);
    early.focusedAt = at(60);
    ThreadRecord duplicate = record("codex", "/home/u/x/", "codex:1", "one again", 90);
    duplicate.startedAt = at(80);
    ThreadRecord unstarted = record("codex", "/home/u/y", "codex:2", "two", 200);
    *scripted.answers = {{early, duplicate, unstarted}};
    ProjectCatalog catalog({scripted.source()}, timers);
    catalog.refresh();
    settle();

    const auto found = catalog.lookup("codex", "codex:1");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->project.path, QStringLiteral("/home/u/x"));
    EXPECT_EQ(found->thread.name, QStringLiteral("one"));
    EXPECT_FALSE(catalog.lookup("codex", "codex:9").has_value());
    EXPECT_FALSE(catalog.lookup("cursor", "codex:1").has_value());

    EXPECT_EQ(catalog.project("codex", "/home/u/x///").size(), 1);
    EXPECT_TRUE(catalog.project("codex", "/home/u").isEmpty());
    EXPECT_TRUE(catalog.project("claude", "/home/u/x").isEmpty());

    // From the history, duplicates included, both bounds inclusive; no start, no match.
    EXPECT_EQ(catalog.threads("codex", at(50)).size(), 1);
    EXPECT_EQ(catalog.threads("codex", at(85)).size(), 2);
    EXPECT_EQ(catalog.threads("codex", at(100)).size(), 1);
    EXPECT_TRUE(catalog.threads("codex", at(101)).isEmpty());
    EXPECT_TRUE(catalog.threads("codex", at(200)).isEmpty());

    // Focus times: a thread without one, or no thread, is the distant past.
    const ProviderSession focused{"codex", session("codex.a", "codex:1", {}, State::Busy, 0)};
    const ProviderSession unfocused{"codex", session("codex.b", "codex:2", {}, State::Busy, 0)};
    const ProviderSession missing{"codex", session("codex.c", "codex:9", {}, State::Busy, 0)};
    EXPECT_TRUE(catalog.isLessRecent(unfocused, focused));
    EXPECT_FALSE(catalog.isLessRecent(focused, unfocused));
    EXPECT_FALSE(catalog.isLessRecent(unfocused, missing));
    EXPECT_FALSE(catalog.isLessRecent(missing, unfocused));
}
