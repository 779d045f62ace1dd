#include "app/CatalogWiring.h"

#include "app/ShelfWiring.h"
#include "app/TurnEvents.h"
#include "app/WorkspaceWiring.h"
#include "core/Preferences.h"
#include "input/NoteSound.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "usage/UsageState.h"
#include "support/TempHome.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"
#include "notes/WorkspaceStore.h"
#include "catalog/CatalogPrinters.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QSettings>

namespace {

const QString dot = QString::fromUtf8(" \xC2\xB7 ");

ThreadRecord record(const QString& thread, const QString& name, const QString& path, const QString& projectName)
{
    ThreadRecord r;
    r.providerID = QStringLiteral("claude");
    r.projectPath = path;
    r.threadID = thread;
    r.name = name;
    r.projectName = projectName;
    r.lastActive = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    return r;
}

AgentSession liveSession()
{
    AgentSession s;
    s.id = QStringLiteral("claude.1");
    s.name = QStringLiteral("what the monitor calls it");
    s.threadID = QStringLiteral("claude:t1");
    s.projectPath = QStringLiteral("/work/app/");
    s.state = AgentSession::State::Idle;
    s.since = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    return s;
}

// The catalog wired to a real notch, workspace and shelf over a temporary home; the
// history comes in by hand and opening a session is recorded.
class CatalogWiringTest : public ::testing::Test {
protected:
    CatalogWiringTest() { notch.model()->follow(usage); }

    TempHome home;
    platform::TestServices services;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    Preferences preferences{*defaults, *services.autostart};
    UsageState usage;
    NotchWindowController notch{{*services.overlay, *services.timers, *services.clock, *services.desktopSettings, {}, {}}};
    WorkspaceWiring workspace{services.services(), *defaults, notch, {home.path() + QStringLiteral("/Workspace")}};
    ShelfWiring shelf{{*services.clock, *services.timers, *services.overlay, *services.desktopSettings, notch, nullptr,
                       home.path() + QStringLiteral("/Tray")}};
    QList<AgentSession> activated;
    std::unique_ptr<CatalogWiring> wiring = std::make_unique<CatalogWiring>(
        std::make_unique<ProjectCatalog>(QList<ProjectCatalog::HistorySource>{}, *services.timers),
        CatalogWiring::Parts{usage, *services.sounds, &preferences, nullptr,
                             [this](const AgentSession& s) { activated.append(s); }});
    ProjectCatalog& catalog = wiring->catalog();
};

} // namespace

TEST_F(CatalogWiringTest, LiveSessionsGoInAndTheTreeComesOutToTheNotchAndTheWorkspace)
{
    usage.setSessions({{QStringLiteral("claude"), {liveSession()}}});
    wiring->start();
    wiring->wireWorkspace(workspace);
    EXPECT_TRUE(catalog.isRunning());
    EXPECT_EQ(services.timers->count(CatalogWiring::refreshInterval), 1);
    // The sessions current at start are in already: the live thread shows before any read.
    EXPECT_EQ(catalog.sessions().value(QStringLiteral("claude")).size(), 1);
    EXPECT_EQ(workspace.viewModel().tree(), catalog.tree());
    EXPECT_EQ(notch.model()->threadNames().value(QStringLiteral("claude:t1")), QStringLiteral("what the monitor calls it"));

    catalog.apply({record(QStringLiteral("claude:t1"), QStringLiteral("Fix the login"), QStringLiteral("/work/app"),
                          QStringLiteral("App"))});
    EXPECT_EQ(workspace.viewModel().tree(), catalog.tree());
    EXPECT_EQ(notch.model()->threadNames().value(QStringLiteral("claude:t1")), QStringLiteral("Fix the login"));

    // Later session lists follow; the workspace's row action opens the session.
    usage.setSessions({});
    EXPECT_TRUE(catalog.sessions().isEmpty());
    ASSERT_TRUE(workspace.viewModel().onOpenSession);
    workspace.viewModel().onOpenSession(liveSession());
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.first().id, QStringLiteral("claude.1"));

    wiring->stop();
    EXPECT_FALSE(catalog.isRunning());
    EXPECT_EQ(catalog.tree().value(QStringLiteral("claude")).size(), 1);
}

TEST_F(CatalogWiringTest, ThreadNamesLetTheLastThreadWithAnIdWin)
{
    const auto thread = [](const char* id, const char* name) {
        ThreadEntry t;
        t.threadID = QString::fromLatin1(id);
        t.name = QString::fromLatin1(name);
        return t;
    };
    const auto project = [](const char* path, QList<ThreadEntry> threads) {
        ProjectEntry p;
        p.path = QString::fromLatin1(path);
        p.threads = std::move(threads);
        return p;
    };
    const CatalogTree tree{{QStringLiteral("codex"),
                            {project("/a", {thread("codex:1", "first"), thread("codex:2", "other")}),
                             project("/b", {thread("codex:1", "second")})}}};
    const QHash<QString, QString> names = CatalogWiring::threadNames(tree);
    EXPECT_EQ(names, (QHash<QString, QString>{{QStringLiteral("codex:1"), QStringLiteral("second")},
                                              {QStringLiteral("codex:2"), QStringLiteral("other")}}));
}

TEST_F(CatalogWiringTest, TurnEventsNameTheCatalogsConversationPlayTheTurnSoundAndOpenIt)
{
    QList<NotchMoment> moments;
    TurnEvents::Hooks hooks;
    hooks.announces = [] { return true; };
    hooks.flash = [&moments](const NotchMoment& m, std::chrono::milliseconds) { moments.append(m); };
    hooks.sessions = [this]() -> std::optional<QHash<QString, QList<AgentSession>>> {
        return notch.model()->sessions();
    };
    TurnEvents events(std::move(hooks), nullptr);
    wiring->start();
    wiring->wireTurnEvents(events, &workspace);
    preferences.setAgentTurnSound(QStringLiteral("tink"));
    usage.setSessions({{QStringLiteral("claude"), {liveSession()}}});
    catalog.apply({record(QStringLiteral("claude:t1"), QStringLiteral("Fix the login"), QStringLiteral("/work/app"),
                          QStringLiteral("App"))});

    events.present({SessionTransitions::Event::Kind::Finished, QStringLiteral("claude"), liveSession()});
    ASSERT_EQ(moments.size(), 1);
    EXPECT_EQ(moments.first().detail, QStringLiteral("Fix the login") + dot + QStringLiteral("App"));
    EXPECT_EQ(services.sounds->played, QStringList{input::themeSoundName(input::NoteSound::tink)});

    // The workspace tells whether it shows this provider's notes.
    EXPECT_FALSE(events.hooks().workspaceShowsProvider(QStringLiteral("claude")));
    notch.start(); // the panel docks at the notch
    workspace.controller().show(NoteScope{QStringLiteral("claude")});
    EXPECT_TRUE(events.hooks().workspaceShowsProvider(QStringLiteral("claude")));
    EXPECT_FALSE(events.hooks().workspaceShowsProvider(QStringLiteral("codex")));
    workspace.controller().hide();

    // A clicked notice opens the catalog thread's live session and moves the notes there.
    events.openThread(TurnNotice{QStringLiteral("claude"), QStringLiteral("Claude"), ProviderGlyph::Claude,
                                 QStringLiteral("Fix the login"), QStringLiteral("App")});
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.first().id, QStringLiteral("claude.1"));
    const NoteScope& scope = workspace.store().activeScope();
    EXPECT_EQ(scope.threadID, QStringLiteral("claude:t1"));
    EXPECT_EQ(scope.projectPath, QStringLiteral("/work/app"));
    EXPECT_EQ(scope.projectName, QStringLiteral("App"));
    EXPECT_EQ(scope.threadName, QStringLiteral("Fix the login"));
}

TEST_F(CatalogWiringTest, OnceTheCatalogIsGoneItsHooksAnswerNothing)
{
    TurnEvents events({}, nullptr);
    wiring->start();
    wiring->wireWorkspace(workspace);
    wiring->wireShelf(shelf);
    wiring->wireTurnEvents(events, &workspace);
    const std::function<ProjectCatalog*()> weak = wiring->weakCatalog();
    EXPECT_EQ(weak(), &catalog);

    wiring.reset();
    EXPECT_EQ(weak(), nullptr);
    EXPECT_EQ(events.hooks().lookup(QStringLiteral("claude"), QStringLiteral("claude:t1")), std::nullopt);
    EXPECT_EQ(events.hooks().catalogTree(), std::nullopt);
    events.hooks().playSound();
    EXPECT_TRUE(services.sounds->played.isEmpty());

    // Drops on a ring are refused again; session changes reach nothing.
    ProviderSnapshot claude;
    claude.id = QStringLiteral("claude");
    QMimeData text;
    text.setText(QStringLiteral("a note"));
    EXPECT_FALSE(shelf.routing().dropOnRing(claude, &text));
    usage.setSessions({{QStringLiteral("claude"), {liveSession()}}});
}
