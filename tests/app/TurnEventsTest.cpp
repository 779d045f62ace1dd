#include "app/TurnEvents.h"

#include "notch/TurnNoticeController.h"
#include "platform/Clock.h"
#include "platform/OverlayWindows.h"
#include "platform/Timers.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingOverlayWindows.h"
#include "notch/NotchPrinters.h"
#include "catalog/CatalogPrinters.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

using Kind = SessionTransitions::Event::Kind;
const QString middleDot = QString::fromUtf8(" \xC2\xB7 ");

AgentSession session(const QString& name, std::optional<QString> projectPath = std::nullopt,
                     QString threadID = QStringLiteral("claude:t1"))
{
    AgentSession s;
    s.id = QStringLiteral("claude.1");
    s.name = name;
    s.projectPath = std::move(projectPath);
    s.threadID = std::move(threadID);
    return s;
}

// A moment's content, without its identity.
void expectMoment(const NotchMoment& actual, const NotchMoment::Mark& mark, const QString& title,
                  const std::optional<QString>& detail)
{
    EXPECT_EQ(actual.mark, mark);
    EXPECT_EQ(actual.title, title);
    EXPECT_EQ(actual.detail, detail);
}

class TurnEventsTest : public testing::Test {
protected:
    platform::RecordingOverlayWindows overlay;
    platform::ManualTimerSource timers;
    platform::ManualClock clock;
    TurnNoticeController notices{overlay, timers, clock};
    bool announces = true;
    bool workspaceShowsClaude = false;
    int sounds = 0;
    QList<std::pair<NotchMoment, std::chrono::milliseconds>> moments;
    std::optional<ProjectCatalog::Match> match;
    std::optional<CatalogTree> tree;
    QHash<QString, QList<AgentSession>> live;
    QList<NoteScope> scopes;
    QList<AgentSession> activated;
    QList<QUrl> opened;
    TurnEvents events{hooks(), &notices};

    TurnEvents::Hooks hooks()
    {
        TurnEvents::Hooks h;
        h.announces = [this] { return announces; };
        h.summaries = [] {
            return QList<ProviderSummary>{{QStringLiteral("claude"), QStringLiteral("Claude"), ProviderGlyph::Claude}};
        };
        h.lookup = [this](const QString&, const QString&) { return match; };
        h.catalogTree = [this] { return tree; };
        h.playSound = [this] { ++sounds; };
        h.workspaceShowsProvider = [this](const QString& id) {
            return workspaceShowsClaude && id == QLatin1String("claude");
        };
        h.flash = [this](const NotchMoment& m, std::chrono::milliseconds dwell) { moments.append({m, dwell}); };
        h.sessions = [this] { return std::optional(live); };
        h.setActiveScope = [this](const NoteScope& s) { scopes.append(s); };
        h.activateSession = [this](const AgentSession& s) { activated.append(s); };
        h.openUrl = [this](const QUrl& u) { opened.append(u); };
        return h;
    }

    void SetUp() override
    {
        notices.anchorFor = [](const QString& id) -> std::optional<NotesAnchor> {
            if (id != QLatin1String("claude"))
                return std::nullopt;
            QScreen* screen = QGuiApplication::primaryScreen();
            return NotesAnchor{NotchEdge::Right, QPointF(screen->availableGeometry().right() + 1, 300), screen};
        };
    }

    SessionTransitions::Event event(Kind kind, const AgentSession& s, const QString& provider = QStringLiteral("claude"))
    {
        return {kind, provider, s};
    }
};

TEST_F(TurnEventsTest, FinishedTurnsShowANoticeUnlessTheWorkspaceShowsTheProviderOrThereIsNoRing)
{
    events.present(event(Kind::Finished, session(QStringLiteral("Fix the tests"), QStringLiteral("/home/u/myrepo"))));
    ASSERT_TRUE(notices.isShowing());
    EXPECT_EQ(*notices.current(), (TurnNotice{QStringLiteral("claude"), QStringLiteral("Claude"), ProviderGlyph::Claude,
                                              QStringLiteral("Fix the tests"), QStringLiteral("myrepo")}));
    EXPECT_EQ(timers.count(std::chrono::milliseconds(5000)), 1);
    EXPECT_TRUE(moments.isEmpty());
    EXPECT_EQ(sounds, 1);
    notices.hide();

    workspaceShowsClaude = true;
    events.present(event(Kind::Finished, session(QStringLiteral("Fix the tests"))));
    EXPECT_FALSE(notices.isShowing());
    ASSERT_EQ(moments.size(), 1);
    EXPECT_EQ(moments.last().first.title, QStringLiteral("Claude finished"));
    EXPECT_EQ(moments.last().second, std::chrono::milliseconds(2600));

    // No ring for the provider and no usage summary: a moment with the id and the symbol mark.
    events.present(event(Kind::Finished, session(QStringLiteral("t"), QStringLiteral("/srv/")), QStringLiteral("grok")));
    EXPECT_FALSE(notices.isShowing());
    ASSERT_EQ(moments.size(), 2);
    expectMoment(moments.last().first, NotchMoment::Mark::symbol(QStringLiteral("checkmark.circle")),
                 QStringLiteral("grok finished"), QStringLiteral("t") + middleDot + QStringLiteral("/srv/"));
}

TEST_F(TurnEventsTest, NeedsYouIsAlwaysAMomentAndAnnouncementsOffSaysNothing)
{
    AgentSession waiting = session(QStringLiteral("Fix the tests"));
    waiting.waitingFor = QStringLiteral("permission");
    events.present(event(Kind::NeedsYou, waiting));
    EXPECT_FALSE(notices.isShowing());
    ASSERT_EQ(moments.size(), 1);
    expectMoment(moments.last().first, NotchMoment::Mark::provider(ProviderGlyph::Claude),
                 QStringLiteral("Claude needs you"), QStringLiteral("permission") + middleDot + QStringLiteral("Fix the tests"));
    waiting.waitingFor = QString();
    events.present(event(Kind::NeedsYou, waiting));
    EXPECT_EQ(moments.last().first.detail, QStringLiteral("Fix the tests"));

    announces = false;
    events.present(event(Kind::Finished, session(QStringLiteral("x"))));
    events.present(event(Kind::NeedsYou, waiting));
    EXPECT_EQ(moments.size(), 2);
    EXPECT_EQ(sounds, 2);
    EXPECT_FALSE(notices.isShowing());
}

TEST_F(TurnEventsTest, ConversationTextsPreferTheCatalog)
{
    const auto texts = [&](const AgentSession& s) { return events.conversation(event(Kind::Finished, s)); };
    EXPECT_EQ(texts(session(QStringLiteral("s"), QStringLiteral("/home/u/repo"))).project, QStringLiteral("repo"));
    EXPECT_EQ(texts(session(QStringLiteral("s"), QStringLiteral("/"))).project, QStringLiteral("/"));
    EXPECT_FALSE(texts(session(QStringLiteral("s"))).project);

    match = ProjectCatalog::Match{ProjectEntry{QStringLiteral("/home/u/repo"), {}, {}, QStringLiteral("Repo Title")},
                                  ThreadEntry{QStringLiteral("claude:t1"), QStringLiteral("Catalog name")}};
    const TurnEvents::Conversation found = texts(session(QStringLiteral("s"), QStringLiteral("/elsewhere")));
    EXPECT_EQ(found.thread, QStringLiteral("Catalog name"));
    EXPECT_EQ(found.project, QStringLiteral("Repo Title"));
    match->project.title.reset();
    EXPECT_EQ(texts(session(QStringLiteral("s"))).project, QStringLiteral("repo"));
}

TEST_F(TurnEventsTest, OpeningANotice)
{
    const TurnNotice notice{QStringLiteral("claude"), QStringLiteral("Claude"), ProviderGlyph::Claude,
                            QStringLiteral("Fix the tests"), std::nullopt};
    // No live-session entry for the provider: nothing happens.
    events.openThread(notice);
    EXPECT_TRUE(scopes.isEmpty() && activated.isEmpty() && opened.isEmpty());

    // The session ended; its catalog thread has a link.
    live.insert(QStringLiteral("claude"), {});
    ThreadEntry ended{QStringLiteral("claude:t1"), QStringLiteral("Fix the tests")};
    ended.link = QUrl(QStringLiteral("claude://code/continue?session=t1"));
    tree = CatalogTree{{QStringLiteral("claude"), {ProjectEntry{QStringLiteral("/home/u/repo"), {ended}}}}};
    events.openThread(notice);
    EXPECT_EQ(opened, (QList<QUrl>{*ended.link}));
    EXPECT_TRUE(activated.isEmpty());
    tree.reset();
    opened.clear();
    events.openThread(notice);  // no link either: nothing
    EXPECT_TRUE(opened.isEmpty());

    // A live session of that name: scope, activation, no panel.
    AgentSession running = session(QStringLiteral("Fix the tests"), QStringLiteral("/home/u/repo/"));
    live.insert(QStringLiteral("claude"), {running});
    match = ProjectCatalog::Match{ProjectEntry{QStringLiteral("/home/u/repo"), {}, {}, QStringLiteral("Repo")}, {}};
    events.openThread(notice);
    ASSERT_EQ(scopes.size(), 1);
    NoteScope expected;
    expected.providerID = QStringLiteral("claude");
    expected.providerName = QStringLiteral("Claude");
    expected.projectPath = QStringLiteral("/home/u/repo");
    expected.projectName = QStringLiteral("Repo");
    expected.threadID = QStringLiteral("claude:t1");
    expected.threadName = QStringLiteral("Fix the tests");
    EXPECT_EQ(scopes.first(), expected);
    EXPECT_EQ(activated, (QList<AgentSession>{running}));
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
