#include "capture/SendCoordinator.h"
#include "platform/Desktops.h"
#include "platform/Launcher.h"
#include "platform/testing/RecordingDesktops.h"
#include "platform/testing/RecordingLauncher.h"
#include "sessions/SessionLocator.h"
#include "capture/CapturePrinters.h"

#include <gtest/gtest.h>

using namespace capture;
using input::DeliveryCompletion;
using input::DeliveryOutcome;
using input::SendDelivery;
using SendOutcome = SendCoordinator::Outcome;

namespace {

ProviderSnapshot provider(const char* id, const char* name, ProviderGlyph glyph)
{
    ProviderSnapshot p;
    p.id = QString::fromLatin1(id);
    p.displayName = QString::fromLatin1(name);
    p.glyph = glyph;
    return p;
}

AgentSession session(const char* id, const char* thread, std::optional<QString> path = std::nullopt,
                     AgentSession::State state = AgentSession::State::Idle, qint64 since = 0)
{
    AgentSession s;
    s.id = QString::fromLatin1(id);
    s.name = QStringLiteral("name of ") + s.id;
    s.threadID = QString::fromLatin1(thread);
    s.projectPath = std::move(path);
    s.state = state;
    s.since = QDateTime::fromSecsSinceEpoch(1'800'000'000 + since, Qt::UTC);
    return s;
}

const QList<ProviderSnapshot> providers{
    provider("claude", "Claude", ProviderGlyph::Claude),
    provider("codex", "Codex", ProviderGlyph::OpenAI),
    provider("cursor", "Cursor", ProviderGlyph::Cursor),
};

QStringList ids(const QList<SendDestination>& row)
{
    QStringList out;
    for (const SendDestination& d : row)
        out.append(d.id + (d.isLive ? QStringLiteral("+") : QString()));
    return out;
}

TEST(SendCoordinatorTest, DestinationsFollowTheScope)
{
    const SendCoordinator::SessionsByProvider sessions{
        {QStringLiteral("claude"),
         {session("c1", "claude:a", QStringLiteral("/w/app/")), session("c2", "claude:b", QStringLiteral("/w/lib"), AgentSession::State::Waiting)}},
        {QStringLiteral("codex"), {session("x1", "codex:z", QStringLiteral("/w/other"))}},
    };
    struct Case {
        const char* name;
        NoteScope scope;
        QStringList expected;
    };
    const Case cases[] = {
        {"everything, sessions in display order", {},
         {QStringLiteral("session:c2+"), QStringLiteral("session:c1+"), QStringLiteral("session:x1+"), QStringLiteral("cursor")}},
        {"a provider that is not offered", {QStringLiteral("grok")}, {}},
        {"a thread with its live session", {QStringLiteral("claude"), {}, {}, {}, QStringLiteral("claude:a")},
         {QStringLiteral("session:c1+")}},
        {"a thread without one: the provider, live for its other sessions",
         {QStringLiteral("claude"), {}, {}, {}, QStringLiteral("claude:gone")}, {QStringLiteral("claude+")}},
        {"a project: the session path is normalised, the scope's is not",
         {std::nullopt, {}, QStringLiteral("/w/app")},
         {QStringLiteral("session:c1+"), QStringLiteral("codex+"), QStringLiteral("cursor")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(SendCoordinator::destinations(c.scope, providers, sessions)), c.expected) << c.name;

    const QList<SendDestination> row = SendCoordinator::destinations({}, providers, sessions);
    EXPECT_EQ(row.first(), (SendDestination{QStringLiteral("session:c2"), QStringLiteral("name of c2"),
                                            ProviderGlyph::Claude, true, QStringLiteral("claude"), QStringLiteral("c2")}));
    EXPECT_EQ(row.last(), (SendDestination{QStringLiteral("cursor"), QStringLiteral("Cursor"), ProviderGlyph::Cursor,
                                           false, QStringLiteral("cursor"), std::nullopt}));
}

// A coordinator whose closures record what they were asked.
struct Recorder {
    SendCoordinator coordinator;
    QStringList calls;
    std::optional<RunningApp> hosting;
    std::optional<RunningApp> byPID;
    std::optional<RunningApp> runningApp;
    bool opens = false;
    QList<DeliveryOutcome> outcomes;
    QList<quint64> deliveredTo; // the window each delivery was told to use
    SessionWindow shown;        // what sessionWindow answers

    Recorder()
    {
        coordinator.switchToSpace = [this](int n) {
            calls.append(QStringLiteral("space %1").arg(n));
            return false; // refused: the send goes on anyway
        };
        coordinator.hostingApplication = [this](std::optional<qint32> pid, const std::optional<QString>&) {
            calls.append(QStringLiteral("hosting %1").arg(pid.value_or(0)));
            return hosting;
        };
        coordinator.sessionWindow = [this](qint32 pid) {
            if (shown.kind != SessionWindow::Kind::notInTerminal)
                calls.append(QStringLiteral("window of %1").arg(pid));
            return shown;
        };
        coordinator.runningByPID = [this](qint32 pid) {
            calls.append(QStringLiteral("pid %1").arg(pid));
            return byPID;
        };
        coordinator.activate = [this](const RunningApp& app) { calls.append(QStringLiteral("activate %1").arg(app.window)); };
        coordinator.running = [this](const QString& bundle) {
            calls.append(QStringLiteral("running ") + bundle);
            return runningApp;
        };
        coordinator.open = [this](const QString& bundle) {
            calls.append(QStringLiteral("open ") + bundle);
            return opens;
        };
        coordinator.deliver = [this](SendDelivery mode, qint32 pid, quint64 window, const std::optional<QUrl>& link,
                                     DeliveryCompletion) {
            calls.append(QStringLiteral("deliver %1 %2 %3").arg(rawValue(mode)).arg(pid).arg(link ? link->toString() : QStringLiteral("-")));
            deliveredTo.append(window);
        };
        coordinator.deliverToPane = [this](SendDelivery mode, qint32 server, quint32 pty, DeliveryCompletion) {
            calls.append(QStringLiteral("pane %1 %2 %3").arg(rawValue(mode)).arg(server).arg(pty));
        };
        coordinator.linkFor = [](const AgentSession& s) {
            return std::optional<QUrl>(QUrl(QStringLiteral("claude://code/continue?session=") + s.id));
        };
    }

    SendOutcome send(const SendDestination& d, const QList<AgentSession>& sessions)
    {
        return coordinator
            .send(d, sessions, SendDelivery::paste, [this](DeliveryOutcome o) { outcomes.append(o); })
            .outcome;
    }
};

const SendDestination claudeApp{QStringLiteral("claude-work"), QStringLiteral("Claude (work)"), ProviderGlyph::Claude,
                                false, QStringLiteral("claude-work"), std::nullopt};

TEST(SendCoordinatorTest, ASessionOnAnotherDesktopIsSwitchedToAndItsWindowActivated)
{
    Recorder r;
    AgentSession s = session("c1", "claude:a");
    s.place = SessionPlace{2, 4, 700, 77};
    s.pid = 701;
    r.byPID = RunningApp{700, 70, QStringLiteral("XTerm")};
    const SendDestination d{QStringLiteral("session:c1"), s.name, ProviderGlyph::Claude, true,
                            QStringLiteral("claude"), QStringLiteral("c1")};
    EXPECT_EQ(r.send(d, {session("c0", "claude:z"), s}), SendOutcome::jumped);
    EXPECT_EQ(r.calls, (QStringList{QStringLiteral("space 3"), QStringLiteral("pid 700"), QStringLiteral("activate 77"),
                                    QStringLiteral("deliver paste 700 claude://code/continue?session=c1")}));
}

// A session in a terminal goes to its own window of the terminal, wherever its place is;
// where its window cannot be told apart, nothing is raised or delivered.
TEST(SendCoordinatorTest, ASessionInATerminalIsReachedThroughItsOwnWindowOnly)
{
    AgentSession s = session("c1", "claude:a");
    s.place = SessionPlace{2, 4, 700, 77};
    s.pid = 701;
    const SendDestination d{QStringLiteral("session:c1"), s.name, ProviderGlyph::Claude, true,
                            QStringLiteral("claude"), QStringLiteral("c1")};
    {
        Recorder r;
        r.byPID = RunningApp{700, 70, QStringLiteral("XTerm")};
        r.shown = {SessionWindow::Kind::found, RunningApp{700, 78, QStringLiteral("XTerm")}};
        EXPECT_EQ(r.send(d, {s}), SendOutcome::jumped);
        EXPECT_EQ(r.calls, (QStringList{QStringLiteral("window of 701"), QStringLiteral("space 3"),
                                        QStringLiteral("pid 700"), QStringLiteral("activate 78"),
                                        QStringLiteral("deliver paste 700 claude://code/continue?session=c1")}));
        EXPECT_EQ(r.deliveredTo, QList<quint64>{78});
    }
    {
        Recorder r;
        r.byPID = RunningApp{700, 70, QStringLiteral("Gnome-terminal")};
        r.hosting = r.byPID;
        r.shown = {SessionWindow::Kind::unknown, RunningApp{700, 0, QStringLiteral("Gnome-terminal")}};
        EXPECT_EQ(r.send(d, {s}), SendOutcome::copiedOnly);
        EXPECT_EQ(r.calls, QStringList{QStringLiteral("window of 701")});
        EXPECT_EQ(r.outcomes, QList<DeliveryOutcome>{DeliveryOutcome::windowUnknown});
    }
}

// A session behind a program that serves terminals of its own gets no key through any window:
// tmux takes the text into the session's own pane; any other keeps it on the clipboard, and the
// result says why.
TEST(SendCoordinatorTest, ASessionInsideAMultiplexerIsTypedIntoOnlyThroughItsTmuxPane)
{
    AgentSession s = session("c1", "claude:a");
    s.place = SessionPlace{2, 4, 700, 77};
    s.pid = 701;
    const SendDestination d{QStringLiteral("session:c1"), s.name, ProviderGlyph::Claude, true,
                            QStringLiteral("claude"), QStringLiteral("c1")};
    const RunningApp xterm{700, 0, QStringLiteral("XTerm")};
    using Kind = SessionWindow::Kind;
    using Held = SendCoordinator::Held;
    struct Case {
        const char* name;
        SessionWindow shown;
        SendDelivery delivery;
        SendCoordinator::Result expected;
        QStringList calls;
        QList<DeliveryOutcome> outcomes;
    };
    const Case cases[] = {
        {"screen in an xterm", {Kind::multiplexed, xterm, QStringLiteral("screen"), 800, 5}, SendDelivery::pasteAndSend,
         {SendOutcome::copiedOnly, d, Held::multiplexer, QStringLiteral("screen")}, {}, {DeliveryOutcome::copied}},
        {"tmux, detached", {Kind::multiplexed, {}, QStringLiteral("tmux"), 800, 5}, SendDelivery::pasteAndSend,
         {SendOutcome::jumped, d}, {QStringLiteral("pane pasteAndSend 800 5")}, {}},
        {"tmux, attached in an xterm", {Kind::multiplexed, xterm, QStringLiteral("tmux"), 800, 5}, SendDelivery::paste,
         {SendOutcome::jumped, d}, {QStringLiteral("pane paste 800 5")}, {}},
        {"tmux with the setting to copy", {Kind::multiplexed, {}, QStringLiteral("tmux"), 800, 5}, SendDelivery::copy,
         {SendOutcome::copiedOnly, d, Held::copyOnly, QStringLiteral("tmux")}, {}, {DeliveryOutcome::copied}},
        {"a terminal not seen holding it", {Kind::unconfirmed, xterm}, SendDelivery::pasteAndSend,
         {SendOutcome::copiedOnly, d, Held::windowUnconfirmed}, {}, {DeliveryOutcome::copied}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.byPID = RunningApp{700, 70, QStringLiteral("XTerm")};
        r.hosting = r.byPID;
        r.shown = c.shown;
        const SendCoordinator::Result result =
            r.coordinator.send(d, {s}, c.delivery, [&r](DeliveryOutcome o) { r.outcomes.append(o); });
        EXPECT_EQ(result, c.expected) << c.name;
        // Nothing is switched to or raised.
        EXPECT_EQ(r.calls, QStringList{QStringLiteral("window of 701")} + c.calls) << c.name;
        EXPECT_EQ(r.outcomes, c.outcomes) << c.name;
    }
}

TEST(SendCoordinatorTest, DegradesFromSessionToAppToLaunchToCopy)
{
    struct Case {
        const char* name;
        SendDestination destination;
        QList<AgentSession> sessions;
        std::function<void(Recorder&)> arrange;
        SendOutcome expected;
        QStringList calls;
        QList<DeliveryOutcome> outcomes;
    };
    AgentSession single = session("c1", "claude:a");
    single.place = SessionPlace{0, 1, 700, 77}; // one desktop: no switch
    single.pid = 701;
    const Case cases[] = {
        {"a session on the only desktop goes through its hosting app", claudeApp, {single},
         [](Recorder& r) { r.hosting = RunningApp{700, 70, QStringLiteral("XTerm")}; }, SendOutcome::jumped,
         {QStringLiteral("hosting 701"), QStringLiteral("activate 70"),
          QStringLiteral("deliver paste 700 claude://code/continue?session=c1")},
         {}},
        {"no hosting app: the running desktop app, without the link", claudeApp, {single},
         [](Recorder& r) { r.runningApp = RunningApp{900, 90, QStringLiteral("Claude")}; }, SendOutcome::opened,
         {QStringLiteral("hosting 701"), QStringLiteral("running com.anthropic.claudefordesktop"),
          QStringLiteral("activate 90"), QStringLiteral("deliver paste 900 -")},
         {}},
        {"not running: launched", claudeApp, {}, [](Recorder& r) { r.opens = true; }, SendOutcome::opened,
         {QStringLiteral("running com.anthropic.claudefordesktop"), QStringLiteral("open com.anthropic.claudefordesktop")},
         {DeliveryOutcome::copied}},
        {"not installed: copied only",
         {QStringLiteral("codex"), QStringLiteral("Codex"), ProviderGlyph::OpenAI, false, QStringLiteral("codex"), std::nullopt},
         {}, [](Recorder&) {}, SendOutcome::copiedOnly,
         {QStringLiteral("running com.openai.codex"), QStringLiteral("open com.openai.codex")},
         {DeliveryOutcome::copied}},
        {"no desktop app at all",
         {QStringLiteral("grok"), QStringLiteral("Grok"), ProviderGlyph::Grok, false, QStringLiteral("grok"), std::nullopt},
         {}, [](Recorder&) {}, SendOutcome::copiedOnly, {}, {DeliveryOutcome::copied}},
        {"a session that ended meanwhile",
         {QStringLiteral("session:gone"), QStringLiteral("x"), ProviderGlyph::OpenAI, true, QStringLiteral("grok"),
          QStringLiteral("gone")},
         {single}, [](Recorder&) {}, SendOutcome::copiedOnly, {}, {DeliveryOutcome::copied}},
    };
    for (const Case& c : cases) {
        Recorder r;
        c.arrange(r);
        EXPECT_EQ(r.send(c.destination, c.sessions), c.expected) << c.name;
        EXPECT_EQ(r.calls, c.calls) << c.name;
        EXPECT_EQ(r.outcomes, c.outcomes) << c.name;
    }
    // A live session that no window shows is held for that, not for running nowhere.
    const SendDestination grokSession{QStringLiteral("session:g1"), QStringLiteral("g1"), ProviderGlyph::Grok, true,
                                      QStringLiteral("grok"), QStringLiteral("g1")};
    AgentSession grok = session("g1", "grok:a");
    grok.pid = 801;
    for (const bool live : {true, false}) {
        Recorder r;
        const SendCoordinator::Result result = r.coordinator.send(grokSession, live ? QList<AgentSession>{grok} : QList<AgentSession>{},
                                                                  SendDelivery::paste, [](DeliveryOutcome) {});
        EXPECT_EQ(result, (SendCoordinator::Result{SendOutcome::copiedOnly, grokSession,
                                                   live ? SendCoordinator::Held::noWindow : SendCoordinator::Held::none}))
            << live;
    }
}

TEST(SendCoordinatorTest, DesktopAppsAreFoundByTheirWindows)
{
    platform::RecordingDesktops desktops;
    platform::RecordingWindowList windows;
    windows.list = {
        {10, 1000, 0, QStringLiteral("Cursor")},
        {20, 2000, 0, QStringLiteral("XTerm")},
        {21, 2000, 1, QStringLiteral("XTerm")}, // on top
    };
    platform::RecordingLauncher launcher;
    launcher.installedApps = {QStringLiteral("codex")};
    // The agent runs in a shell inside the terminal.
    const SessionLocator locator(desktops, windows, [](qint32 pid) {
        return pid == 3001 ? QList<qint32>{3001, 3000, 2000} : QList<qint32>{pid};
    });
    AppWindows apps(locator, windows, launcher, &desktops);
    EXPECT_EQ(apps.runningApp(QStringLiteral("com.todesktop.230313mzl4w4u92")),
              (RunningApp{1000, 10, QStringLiteral("Cursor")}));
    EXPECT_FALSE(apps.runningApp(QStringLiteral("com.openai.codex")));
    EXPECT_EQ(apps.hostingApplication(3001, std::nullopt), (RunningApp{2000, 21, QStringLiteral("XTerm")}));
    EXPECT_EQ(apps.appOfPID(2000), (RunningApp{2000, 21, QStringLiteral("XTerm")}));
    EXPECT_FALSE(apps.hostingApplication(5, std::nullopt));
    EXPECT_TRUE(apps.openApp(QStringLiteral("com.openai.codex")));
    EXPECT_EQ(launcher.openedApps, QStringList{QStringLiteral("codex")});
    desktops.current = 0;
    apps.activate(RunningApp{1000, 10, QStringLiteral("Cursor")});
    EXPECT_EQ(windows.activated, QList<std::uint32_t>{10});
    EXPECT_TRUE(desktops.switches.isEmpty());
    // A window on another desktop: that desktop is shown first.
    apps.activate(RunningApp{2000, 21, QStringLiteral("XTerm")});
    EXPECT_EQ(desktops.switches, QList<int>{1});
    EXPECT_EQ(windows.activated, (QList<std::uint32_t>{10, 21}));
}

} // namespace
