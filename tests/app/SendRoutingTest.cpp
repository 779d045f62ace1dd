#include "RoutingFixture.h"

#include "app/AppDelegate.h"
#include "app/SendRouting.h"
#include "app/WorkspaceWiring.h"
#include "catalog/ProjectCatalog.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"
#include "support/PlatformPrinters.h"

#include <unistd.h>

#include <X11/keysym.h>

using input::DeliveryOutcome;
using capture::SendCoordinator;
using capture::SendDestination;

namespace {

struct SendRig : RoutingRig {
    int hidden = 0;
    QList<QList<SendDestination>> rows;
    QList<QUrl> opened;
    ProjectCatalog* catalog = nullptr;
    std::unique_ptr<SendRouting> routing;

    SendRig()
    {
        SendRouting::Targets targets;
        targets.catalog = [this] { return catalog; };
        targets.store = &store;
        targets.preferences = &preferences;
        targets.notch = &notch;
        targets.hidePanel = [this] { ++hidden; };
        targets.setDestinations = [this](const QList<SendDestination>& row) { rows.append(row); };
        SendRouting::Platform platform{*services.frontWindow, *services.desktops, *services.windows, *services.keys,
                                       *services.launcher, *services.timers, *services.clock,
                                       [this](const QUrl& url) { opened.append(url); }, services.pasteboard.get(),
                                       services.selection.get(), services.focusedText.get()};
        platform.tmux = services.tmux.get();
        routing = std::make_unique<SendRouting>(std::move(platform), std::move(targets));
    }
};

// A terminal window of this very process hosts the agent (so the process table agrees).
const qint32 self = qint32(getpid());
const platform::AppWindow sendTerminal{31, self, QStringLiteral("XTerm"), QStringLiteral("xterm")};
const SendDestination liveSession{QStringLiteral("session:claude.1"), QStringLiteral("Fix the login"),
                                  ProviderGlyph::Claude, true, QStringLiteral("claude"), QStringLiteral("claude.1")};

void arrangeLiveSession(SendRig& rig)
{
    rig.services.windows->list = {{31, self, 0, QStringLiteral("XTerm")}};
    rig.notch.model()->setSessions({{QStringLiteral("claude"),
                                     {RoutingRig::session("claude.1", "Fix the login", "claude:t1", self,
                                                          QStringLiteral("/work/app/"))}}});
    rig.services.frontWindow->active = sendTerminal;
    rig.services.pasteboard->setText(QStringLiteral("composed text")); // the workspace put it there
}

TEST(SendRoutingTest, PasteIntoALiveSessionMovesTheScopeHidesThePanelAndSaysSo)
{
    SendRig rig;
    arrangeLiveSession(rig);
    rig.preferences.setSendDelivery(QStringLiteral("paste"));

    const SendCoordinator::Result result = rig.routing->presentSendResult(liveSession, QStringLiteral("a\n\nb\nc\n"));

    EXPECT_EQ(result.outcome, SendCoordinator::Outcome::jumped);
    EXPECT_EQ(rig.services.windows->activated, QList<std::uint32_t>{31});
    EXPECT_EQ(rig.hidden, 1);
    EXPECT_EQ(rig.store.activeScope().threadID, QStringLiteral("claude:t1"));
    EXPECT_EQ(rig.store.activeScope().projectPath, QStringLiteral("/work/app"));
    EXPECT_EQ(rig.store.activeScope().threadName, QStringLiteral("Fix the login"));
    EXPECT_FALSE(rig.moment());

    rig.services.timers->fire(input::Delivery::settle);
    rig.services.timers->fire(input::Delivery::returnDelay);
    EXPECT_EQ(rig.title(), QStringLiteral("Pasted into Fix the login"));
    EXPECT_EQ(rig.detail(), QString::fromUtf8("3 lines in the chat \u2014 press Return to send"));
}

TEST(SendRoutingTest, TheScopeOfALiveSessionNamesItsProviderKnownToTheCatalogOrNot)
{
    ProviderSnapshot claude;
    claude.id = QStringLiteral("claude");
    claude.displayName = QStringLiteral("Claude");
    ThreadRecord known;
    known.providerID = QStringLiteral("claude");
    known.projectPath = QStringLiteral("/work/app");
    known.threadID = QStringLiteral("claude:t1");
    known.name = QStringLiteral("Login fix, as the history names it");
    known.lastActive = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

    for (const bool catalogKnowsIt : {false, true}) {
        SendRig rig;
        arrangeLiveSession(rig);
        rig.notch.model()->setSnapshots({claude});
        ProjectCatalog catalog(QList<ProjectCatalog::HistorySource>{}, *rig.services.timers);
        if (catalogKnowsIt)
            catalog.apply({known});
        rig.catalog = &catalog;

        rig.routing->presentSendResult(liveSession, QStringLiteral("text"));
        const NoteScope& scope = rig.store.activeScope();
        EXPECT_EQ(scope.providerName, QStringLiteral("Claude")) << catalogKnowsIt;
        EXPECT_EQ(scope.threadName, catalogKnowsIt ? known.name : QStringLiteral("Fix the login"));
        EXPECT_EQ(scope.projectName, std::nullopt);
    }
}

TEST(SendRoutingTest, MomentsPerResultAndOutcome)
{
    struct Case {
        const char* name;
        const char* mode;
        SendDestination destination;
        std::function<void(SendRig&)> after;
        QString title;
        QString detail;
        int hidden;
        const char* text = "one line";
    };
    const SendDestination grok{QStringLiteral("grok"), QStringLiteral("Grok"), ProviderGlyph::Grok, false,
                               QStringLiteral("grok"), std::nullopt};
    const Case cases[] = {
        {"copy to a live session", "copy", liveSession, [](SendRig&) {}, QStringLiteral("Sent to Fix the login"),
         QString::fromUtf8("1 line on the clipboard \u2014 paste it"), 1},
        {"paste and send", "pasteAndSend", liveSession,
         [](SendRig& rig) {
             rig.services.timers->fire(input::Delivery::settle);
             rig.services.timers->fire(input::Delivery::returnDelay);
         },
         QStringLiteral("Sent to Fix the login"), QString::fromUtf8("1 line \u2014 Fix the login is on it"), 1},
        {"the window went away before the paste", "paste", liveSession,
         [](SendRig& rig) {
             rig.services.frontWindow->active.reset();
             rig.services.timers->fire(input::Delivery::settle);
         },
         QStringLiteral("Copied for Fix the login"),
         QString::fromUtf8("1 line on the clipboard \u2014 its window did not come forward"), 1},
        {"a terminal whose paste key is not known", "pasteAndSend", liveSession,
         [](SendRig& rig) {
             rig.services.frontWindow->active = platform::AppWindow{31, self, QStringLiteral("foot"), QStringLiteral("foot")};
             rig.services.timers->fire(input::Delivery::settle);
         },
         QStringLiteral("Copied for Fix the login"), QString::fromUtf8("1 line on the clipboard \u2014 paste it"), 1},
        // urxvt holds a paste with a line break behind its own y/n prompt, which takes Return.
        {"a terminal that asks before it pastes", "pasteAndSend", liveSession,
         [](SendRig& rig) {
             rig.services.frontWindow->active = platform::AppWindow{31, self, QStringLiteral("URxvt"), QStringLiteral("urxvt")};
             rig.services.timers->fire(input::Delivery::settle);
             rig.services.timers->fire(input::Delivery::returnDelay);
         },
         QStringLiteral("Not sent yet to Fix the login"),
         QString::fromUtf8("3 lines — answer the terminal's paste question, then press Return"), 1, "a\nb\nc"},
        {"a dialog of the terminal came up after the paste", "pasteAndSend", liveSession,
         [](SendRig& rig) {
             rig.services.timers->fire(input::Delivery::settle);
             rig.services.frontWindow->active = platform::AppWindow{32, self, QStringLiteral("XTerm"), QStringLiteral("xterm")};
             rig.services.timers->fire(input::Delivery::returnDelay);
         },
         QStringLiteral("Not sent yet to Fix the login"),
         QString::fromUtf8("1 line — answer the terminal's paste question, then press Return"), 1},
        {"nothing to jump to", "paste", grok, [](SendRig&) {}, QStringLiteral("Copied for Grok"),
         QString::fromUtf8("1 line on the clipboard \u2014 nothing of it is running here to jump to"), 0},
    };
    for (const Case& c : cases) {
        SendRig rig;
        arrangeLiveSession(rig);
        rig.preferences.setSendDelivery(QString::fromLatin1(c.mode));
        rig.services.pasteboard->setText(QString::fromUtf8(c.text)); // the workspace put it there
        rig.routing->presentSendResult(c.destination, QString::fromUtf8(c.text));
        c.after(rig);
        EXPECT_EQ(rig.services.keys->posted.count(platform::RecordingSyntheticKeys::Chord{XK_Return, 0}),
                  c.title.startsWith(QStringLiteral("Sent")) && QLatin1String(c.mode) != QLatin1String("copy") ? 1 : 0)
            << c.name;
        EXPECT_EQ(rig.title(), c.title) << c.name;
        EXPECT_EQ(rig.detail(), c.detail) << c.name;
        EXPECT_EQ(rig.hidden, c.hidden) << c.name;
    }
}

// An agent whose window cannot take keys for it alone: the moment says the note is on the
// clipboard and why; inside tmux, its pane takes the note without any window raised or key posted.
TEST(SendRoutingTest, MomentsOfAnAgentBehindAMultiplexerOrAnUntoldWindow)
{
    using Kind = capture::SessionWindow::Kind;
    using Tmux = platform::TmuxPanes::Outcome;
    const capture::RunningApp xterm{self, 0, QStringLiteral("XTerm")};
    struct Case {
        const char* name;
        capture::SessionWindow shown;
        const char* mode;
        std::optional<Tmux> tmux; // what the pane answers
        QString title;
        QString detail;
        bool pastedInPane;
    };
    const QString sent = QStringLiteral("Sent to Fix the login");
    const QString copied = QStringLiteral("Copied for Fix the login");
    const QString onClipboard = QString::fromUtf8("2 lines on the clipboard \u2014 ");
    const Case cases[] = {
        {"tmux takes it and Enter", {Kind::multiplexed, {}, QStringLiteral("tmux"), 800, 5}, "pasteAndSend",
         Tmux::submitted, sent, QString::fromUtf8("2 lines \u2014 Fix the login is on it"), true},
        {"tmux takes it, no Enter asked", {Kind::multiplexed, xterm, QStringLiteral("tmux"), 800, 5}, "paste",
         Tmux::pasted, QStringLiteral("Pasted into Fix the login"),
         QString::fromUtf8("2 lines in the chat \u2014 press Return to send"), true},
        {"tmux cannot be reached", {Kind::multiplexed, {}, QStringLiteral("tmux"), 800, 5}, "pasteAndSend",
         Tmux::unreachable, copied, onClipboard + QStringLiteral("its tmux pane can't be reached"), true},
        {"tmux, the setting to copy", {Kind::multiplexed, {}, QStringLiteral("tmux"), 800, 5}, "copy", Tmux::submitted,
         copied, onClipboard + QStringLiteral("paste it"), false},
        {"screen", {Kind::multiplexed, xterm, QStringLiteral("screen"), 800, 5}, "pasteAndSend", Tmux::submitted,
         copied, onClipboard + QStringLiteral("it runs inside screen"), false},
        {"dvtm", {Kind::multiplexed, xterm, QStringLiteral("dvtm"), 800, 5}, "paste", Tmux::submitted, copied,
         onClipboard + QStringLiteral("it runs inside dvtm"), false},
        {"a terminal with other windows", {Kind::unknown, xterm}, "pasteAndSend", Tmux::submitted, copied,
         onClipboard + QStringLiteral("its terminal has other windows or tabs"), false},
        {"a terminal not seen holding it", {Kind::unconfirmed, xterm}, "pasteAndSend", Tmux::submitted, copied,
         onClipboard + QStringLiteral("its terminal window can't be told apart"), false},
    };
    for (const Case& c : cases) {
        SendRig rig;
        arrangeLiveSession(rig);
        rig.preferences.setSendDelivery(QString::fromLatin1(c.mode));
        rig.services.tmux->outcome = c.tmux;
        rig.routing->sender().sessionWindow = [&c](qint32) { return c.shown; };
        const QString note = QStringLiteral("look at the login\nand run the tests");
        rig.services.pasteboard->setText(note);
        rig.routing->presentSendResult(liveSession, note);
        EXPECT_EQ(rig.title(), c.title) << c.name;
        EXPECT_EQ(rig.detail(), c.detail) << c.name;
        using Paste = platform::RecordingTmuxPanes::Paste;
        QList<Paste> pasted;
        if (c.pastedInPane)
            pasted.append(Paste{800, 5, note, QLatin1String(c.mode) == QLatin1String("pasteAndSend")});
        EXPECT_EQ(rig.services.tmux->pastes, pasted) << c.name;
        // Nothing raised, no key posted, and the note still on the clipboard.
        EXPECT_EQ(rig.services.windows->activated, QList<std::uint32_t>()) << c.name;
        EXPECT_TRUE(rig.services.keys->posted.isEmpty()) << c.name;
        EXPECT_EQ(rig.services.pasteboard->text(), note) << c.name;
    }

    // A live session that no window shows, and no application of the agent to open.
    SendRig rig;
    arrangeLiveSession(rig);
    rig.services.windows->list.clear();
    rig.routing->sender().sessionWindow = [](qint32) { return capture::SessionWindow(); };
    rig.preferences.setSendDelivery(QStringLiteral("pasteAndSend"));
    rig.routing->presentSendResult(liveSession, QStringLiteral("one line"));
    EXPECT_EQ(rig.title(), QStringLiteral("Copied for Fix the login"));
    EXPECT_EQ(rig.detail(), QString::fromUtf8("1 line on the clipboard \u2014 no window here shows it"));
}

TEST(SendRoutingTest, DestinationsFollowTheScopeAndRepeatNothing)
{
    SendRig rig;
    const qsizetype first = rig.rows.size();
    arrangeLiveSession(rig); // no readings yet: the row stays empty
    EXPECT_EQ(rig.rows.size(), first);
    rig.store.setActiveScope(NoteScope{QStringLiteral("claude")});
    EXPECT_EQ(rig.rows.size(), first);
}

TEST(SendRoutingTest, OnlyTheAgentsOwnLinksAreOpened)
{
    struct Case {
        const char* link;
        bool opens;
    };
    const Case cases[] = {
        {"claude://code/continue?session=abc", true},
        {"codex://threads/t1", true},
        {"file:///etc/passwd", false},
        {"https://example.com/", false},
        {"x-scheme-handler-of-another-app://run", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAgentLink(QUrl(QString::fromLatin1(c.link))), c.opens) << c.link;
    EXPECT_EQ(SendRouting::lineCountText(QString()), QStringLiteral("0 lines"));
    EXPECT_EQ(SendRouting::lineCountText(QStringLiteral("\none\n")), QStringLiteral("1 line"));
}

} // namespace

// In the app, the panel's send row sends through the routing, and a jump to the session's
// window hides the panel.
TEST(SendRoutingTest, InTheAppAJumpFromThePanelHidesIt)
{
    RoutingRig rig;
    AppDelegate delegate(rig.appEnvironment());
    delegate.applicationDidFinishLaunching();
    rig.services.windows->list = {{31, self, 0, QStringLiteral("XTerm")}};
    rig.services.frontWindow->active = sendTerminal;
    delegate.notchModel()->setSessions({{QStringLiteral("claude"),
                                         {RoutingRig::session("claude.1", "Fix the login", "claude:t1", self,
                                                              QStringLiteral("/work/app/"))}}});
    WorkspaceWiring& workspace = *delegate.workspace();
    workspace.controller().show();
    ASSERT_TRUE(workspace.controller().isShowing());
    ASSERT_TRUE(workspace.viewModel().onSend);

    workspace.viewModel().onSend(liveSession, QStringLiteral("text"));

    EXPECT_EQ(rig.services.windows->activated, QList<std::uint32_t>{31});
    EXPECT_FALSE(workspace.controller().isShowing());
    EXPECT_EQ(workspace.store().activeScope().threadID, QStringLiteral("claude:t1"));
    delegate.applicationWillTerminate();
}
