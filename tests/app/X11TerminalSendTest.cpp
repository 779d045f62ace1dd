// A note sent from the workspace to an agent running in each stock terminal, through the
// send routing of the app with the real window list, keys, clipboard and selection: the
// bytes the agent gets and the words the notch shows, for a one-line, a multi-line and a
// long note and the two that Tilix and Konsole ask about, three times each, to an agent
// without and then with bracketed paste; with a clipboard manager running beside it. Agents
// inside screen, dvtm and tmux in an xterm: no note reaches an agent other than the one chosen.

#include "RoutingFixture.h"
#include "app/SendRouting.h"
#include "capture/NumberedText.h"
#include "capture/X11TerminalFixture.h"
#include "platform/Tmux.h"

#include <QScopeGuard>

#include <csignal>

using namespace x11test;
using capture::SendDestination;

namespace {

const SendDestination kTerminalAgent{QStringLiteral("session:claude.1"), QStringLiteral("Fix the login"),
                                     ProviderGlyph::Claude, true, QStringLiteral("claude"), QStringLiteral("claude.1")};

struct SentNote {
    const char* name;
    QString text;
    QString lines; // as the notch counts them
    // Where the terminal asks about it: the person says no (Escape, or n at urxvt's prompt)
    // rather than yes and Return.
    bool declined = false;
};

QList<SentNote> sentNotes()
{
    QString longNote = numberedText(6000);
    while (longNote.endsWith(QLatin1Char('\n')))
        longNote.chop(1);
    return {
        {"one line", QStringLiteral("rename the login route"), QStringLiteral("1 line")},
        {"three lines", QStringLiteral("look at the login\nrename the route\nand run the tests"), QStringLiteral("3 lines")},
        {"long", longNote, SendRouting::lineCountText(longNote)},
        // What Tilix and Konsole ask about: a command with sudo and a line break, and more
        // than 8000 characters.
        {"sudo", QStringLiteral("sudo make install\nthen run the tests"), QStringLiteral("2 lines"), true},
        {"over 8000 characters", numberedText(8100).trimmed(), SendRouting::lineCountText(numberedText(8100)), true},
    };
}

// Whether the agent got the note as one submitted prompt: the note (its line breaks as the
// terminal passes them on, CR or LF), in brackets when the agent turned bracketed paste on,
// then one Return.
bool arrivedAsSent(QByteArray got, const QString& note, bool bracketed)
{
    if (!got.endsWith('\r'))
        return false;
    got.chop(1);
    if (bracketed) {
        if (!got.startsWith("\x1b[200~") || !got.endsWith("\x1b[201~"))
            return false;
        got = got.mid(6, got.size() - 12);
    }
    got.replace("\r\n", "\n");
    got.replace('\r', '\n');
    return got == note.toUtf8();
}

QByteArray shown(const QByteArray& bytes)
{
    return bytes.size() > 200 ? bytes.left(100).toHex(' ') + " … " + bytes.right(100).toHex(' ') : bytes.toHex(' ');
}

class X11TerminalSendTest : public X11TerminalFixture {
protected:
    void SetUp() override
    {
        X11TerminalFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SendRouting::Targets targets;
        targets.store = &rig.store;
        targets.preferences = &rig.preferences;
        targets.notch = &rig.notch;
        SendRouting::Platform platform{*front, *desktops.desktops, *desktops.windows, *keys, *rig.services.launcher,
                                       timers, clock, {}, &pasteboard, selection.get(), nullptr};
        platform.tmux = &tmuxPanes;
        routing = std::make_unique<SendRouting>(std::move(platform), std::move(targets));
        rig.preferences.setSendDelivery(QStringLiteral("pasteAndSend"));
    }

    // The window of the terminal the agent runs in is in front (after a dialog of its own).
    bool terminalInFront(const App& terminal)
    {
        return QTest::qWaitFor([&] {
            const std::optional<platform::AppWindow> active = front->activeWindow();
            return active && active->window == terminal.window;
        }, kWait);
    }

    // One send as the workspace panel does it: the note on the clipboard, then the send.
    // Gives the moment the notch shows once the delivery is over.
    std::optional<NotchMoment> send(const QString& note, const SendDestination& to = kTerminalAgent)
    {
        rig.notch.model()->setMoment(std::nullopt);
        pasteboard.setText(note);
        if (!QTest::qWaitFor([&] { return pasteboard.text() == note; }, kWait))
            return std::nullopt;
        routing->presentSendResult(to, note);
        (void)QTest::qWaitFor([&] { return rig.moment().has_value(); }, kWait);
        return rig.moment();
    }

    RoutingRig rig;
    platform::LinuxTmuxPanes tmuxPanes;
    std::unique_ptr<SendRouting> routing;
};

TEST_P(X11TerminalSendTest, EveryNoteReachesTheAgentAsAPromptOrWaitsForThePerson)
{
    // Xfce's clipboard manager, as it runs on that desktop, reads every selection we take.
    ASSERT_TRUE(startClipboardManager(QStringLiteral("xfce4-clipman"))) << "xfce4-clipman did not start";
    auto terminal = this->terminal();
    ASSERT_TRUE(terminal);
    const qint32 agent = recorderPid();
    ASSERT_GT(agent, 0);
    rig.notch.model()->setSessions(
        {{QStringLiteral("claude"), {RoutingRig::session("claude.1", "Fix the login", "claude:t1", agent)}}});
    const platform::TerminalBindings* bindings = platform::terminalBindings(*front->activeWindow());
    ASSERT_NE(bindings, nullptr);

    for (const bool bracketed : {false, true}) {
        if (bracketed) {
            ASSERT_TRUE(turnOnBracketedPaste()) << "the recorder never saw the terminal's answer";
        }
        for (const SentNote& note : sentNotes()) {
            const bool asks = platform::asksBeforePasting(*bindings, note.text);
            for (int round = 1; round <= 3; ++round) {
                const std::string at = std::string(note.name) + (bracketed ? ", bracketed" : "") + ", round "
                                     + std::to_string(round);
                clearBytes();
                const quint64 readsBefore = managerReads();
                const std::optional<NotchMoment> moment = send(note.text);
                ASSERT_TRUE(moment) << at;
                EXPECT_TRUE(QTest::qWaitFor([&] { return managerReads() > readsBefore; }, kWait))
                    << at << ": the clipboard manager never read the note";
                if (!asks) {
                    EXPECT_EQ(moment->title, QStringLiteral("Sent to Fix the login")) << at;
                    EXPECT_EQ(moment->detail, note.lines + QString::fromUtf8(" \u2014 Fix the login is on it")) << at;
                    EXPECT_TRUE(QTest::qWaitFor([&] { return arrivedAsSent(bytes(), note.text, bracketed); }, kWait))
                        << at << ": " << shown(bytes()).constData();
                } else {
                    EXPECT_EQ(moment->title, QStringLiteral("Not sent yet to Fix the login")) << at;
                    EXPECT_EQ(moment->detail,
                              note.lines
                                  + QString::fromUtf8(" \u2014 answer the terminal's paste question, then press Return"))
                        << at;
                    // Nothing reached the agent, and no Return went into the question.
                    EXPECT_EQ(bytes(), QByteArray()) << at << ": " << shown(bytes()).constData();
                    if (note.declined) {
                        // The person says no: nothing reaches the agent.
                        if (bindings->asks.where == platform::PasteQuestion::Where::inWindow) {
                            keys->post(XK_n, 0);
                        } else {
                            ASSERT_TRUE(QTest::qWaitFor([&] {
                                const std::optional<platform::AppWindow> active = front->activeWindow();
                                return active && active->window != terminal->window && active->pid == windowPid;
                            }, kWait)) << at << ": no dialog of the terminal came up";
                            keys->post(XK_Escape, 0);
                            ASSERT_TRUE(terminalInFront(*terminal)) << at;
                        }
                        EXPECT_EQ(bytesUpToAZ(), QByteArray("z")) << at << ": " << shown(bytes()).constData();
                        clearBytes();
                        continue;
                    }
                    // The person does what the moment says: answers the terminal, then presses
                    // Return; the note then arrives as one prompt.
                    if (bindings->asks.where == platform::PasteQuestion::Where::inWindow) {
                        keys->post(XK_y, 0); // urxvt's "continue? (y/n)" at the foot of its window
                    } else {
                        ASSERT_TRUE(QTest::qWaitFor([&] {
                            const std::optional<platform::AppWindow> active = front->activeWindow();
                            return active && active->window != terminal->window && active->pid == windowPid;
                        }, kWait)) << at << ": no dialog of the terminal came up";
                        keys->post(XK_Return, 0); // the dialog's default button pastes
                        ASSERT_TRUE(terminalInFront(*terminal)) << at;
                    }
                    ASSERT_TRUE(QTest::qWaitFor([&] { return bytes().size() >= note.text.size(); }, kWait))
                        << at << ": " << shown(bytes()).constData();
                    keys->post(XK_Return, 0);
                    EXPECT_TRUE(QTest::qWaitFor([&] { return arrivedAsSent(bytes(), note.text, bracketed); }, kWait))
                        << at << ": " << shown(bytes()).constData();
                }
                // Nothing more than that came.
                const QByteArray before = bytes();
                EXPECT_EQ(bytesUpToAZ(), before + 'z') << at;
                EXPECT_EQ(raised(), QByteArray()) << at;
            }
        }
    }
}

// Two windows of one terminal program, an agent in each (sessions of the same project folder),
// with a clipboard manager running: each note goes to the agent chosen and to no other, three
// rounds each way, the first window on another desktop from the second round on. Where the
// program serves both windows from one process, it does not tell
// which window shows which agent: nothing is raised or pasted, and the notch says the note is
// on the clipboard and why.
TEST_P(X11TerminalSendTest, InTwoWindowsOfOneTerminalEachNoteReachesOnlyTheAgentChosen)
{
    ASSERT_TRUE(startClipboardManager()) << "parcellite did not start";
    auto first = terminal();
    ASSERT_TRUE(first);
    const qint32 firstOwner = windowPid;
    auto second = terminal({}, recordedSecond(), {first->window});
    ASSERT_TRUE(second);
    ASSERT_NE(second->window, first->window);
    const qint32 secondOwner = windowPid;
    const bool ownProcesses = firstOwner != secondOwner;
    // As docs/terminals.md says: these serve every window from one process.
    const QStringList oneProcess{QStringLiteral("xfce4-terminal"), QStringLiteral("gnome-terminal"),
                                 QStringLiteral("terminator"),     QStringLiteral("tilix"),
                                 QStringLiteral("lxterminal"),     QStringLiteral("mate-terminal")};
    EXPECT_EQ(ownProcesses, !oneProcess.contains(QString::fromLatin1(GetParam().program)));

    struct Agent {
        SendDestination destination;
        QString folder;
        quint32 window;
    };
    const QString project = QStringLiteral("/work/app");
    const Agent agents[] = {
        {{QStringLiteral("session:claude.A"), QStringLiteral("wA"), ProviderGlyph::Claude, true, QStringLiteral("claude"),
          QStringLiteral("claude.A")},
         recorded(), first->window},
        {{QStringLiteral("session:claude.B"), QStringLiteral("wB"), ProviderGlyph::Claude, true, QStringLiteral("claude"),
          QStringLiteral("claude.B")},
         recordedSecond(), second->window},
    };
    ASSERT_GT(recorderPid(recorded()), 0);
    ASSERT_GT(recorderPid(recordedSecond()), 0);
    rig.notch.model()->setSessions(
        {{QStringLiteral("claude"),
          {RoutingRig::session("claude.A", "wA", "claude:a", recorderPid(recorded()), project),
           RoutingRig::session("claude.B", "wB", "claude:b", recorderPid(recordedSecond()), project)}}});

    for (int round = 1; round <= 3; ++round) {
        // From the second round on, the first window sits on another desktop.
        if (round == 2) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_desktop_for_window"),
                                                                    QString::number(first->window), QStringLiteral("1")}),
                      0);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                for (const platform::WindowInfo& w : desktops.windows->windows())
                    if (w.number == first->window)
                        return w.desktop == 1;
                return false;
            }, kWait));
        }
        // The second window is in front from its start: the first send goes to the one behind.
        for (const int chosen : {0, 1}) {
            const Agent& to = agents[chosen];
            const Agent& other = agents[1 - chosen];
            const QString note = QStringLiteral("round %1 for %2").arg(round).arg(to.destination.name);
            const std::string at = "round " + std::to_string(round) + " to " + to.destination.name.toStdString();
            clearBytes(recorded());
            clearBytes(recordedSecond());
            const quint64 readsBefore = managerReads();
            const std::optional<NotchMoment> moment = send(note, to.destination);
            ASSERT_TRUE(moment) << at;
            // The clipboard manager read the note as it came, beside the terminal.
            EXPECT_TRUE(QTest::qWaitFor([&] { return managerReads() > readsBefore; }, kWait)) << at;
            if (ownProcesses) {
                EXPECT_EQ(moment->title, QStringLiteral("Sent to ") + to.destination.name) << at;
                EXPECT_EQ(moment->detail, QString::fromUtf8("1 line \u2014 ") + to.destination.name + QStringLiteral(" is on it"))
                    << at;
                EXPECT_TRUE(QTest::qWaitFor([&] { return arrivedAsSent(bytes(to.folder), note, false); }, kWait))
                    << at << ": " << shown(bytes(to.folder)).constData();
                // Nothing more came to either: a key typed now reaches the chosen one after the rest.
                const std::optional<platform::AppWindow> active = front->activeWindow();
                ASSERT_TRUE(active && active->window == to.window) << at;
                keys->post(XK_z, 0);
                EXPECT_TRUE(QTest::qWaitFor([&] { return bytes(to.folder).endsWith('z'); }, kWait)) << at;
                EXPECT_EQ(bytes(to.folder), note.toUtf8() + "\rz") << at << ": " << shown(bytes(to.folder)).constData();
                EXPECT_EQ(bytes(other.folder), QByteArray()) << at << ": " << shown(bytes(other.folder)).constData();
            } else {
                EXPECT_EQ(moment->title, QStringLiteral("Copied for ") + to.destination.name) << at;
                EXPECT_EQ(moment->detail,
                          QString::fromUtf8("1 line on the clipboard \u2014 its terminal has other windows or tabs"))
                    << at;
                // A key typed now goes to whichever window is in front, after anything posted before.
                keys->post(XK_z, 0);
                EXPECT_TRUE(QTest::qWaitFor([&] { return (bytes(to.folder) + bytes(other.folder)) == "z"; }, kWait))
                    << at << ": " << shown(bytes(to.folder)).constData() << " / " << shown(bytes(other.folder)).constData();
            }
            EXPECT_EQ(pasteboard.text(), note) << at; // the note stays on the clipboard
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stock, X11TerminalSendTest, stockTerminals(), terminalTestName);

// Agents inside terminal multiplexers as Debian installs them (no configuration of theirs, a
// home of the test's own), in an xterm: screen and dvtm serve each agent a pseudo-terminal of
// their own behind the one xterm window, so keys into that window would reach whichever agent
// they show; tmux takes text into the chosen pane by itself.
class X11MultiplexerSendTest : public X11TerminalSendTest {
protected:
    void TearDown() override
    {
        // The servers outlive the xterm (screen detaches on its hangup; tmux runs apart).
        if (!tmuxSocket.isEmpty())
            tmuxRun({QStringLiteral("kill-server")});
        if (!screenName.isEmpty()) {
            QProcess quit;
            quit.setProcessEnvironment(environment);
            quit.start(QStringLiteral("screen"), {QStringLiteral("-S"), screenName, QStringLiteral("-X"), QStringLiteral("quit")});
            quit.waitForFinished(kWait);
        }
        X11TerminalSendTest::TearDown();
    }

    // The recorder's command, writing into folder.
    static QStringList recorder(const QString& folder) { return {QStringLiteral(TV_BYTE_RECORDER), folder}; }
    bool recorderReady(const QString& folder) const
    {
        return QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/ready")) && recorderPid(folder) > 0; },
                               kStartWait);
    }
    // An xterm running the command, in front.
    std::unique_ptr<App> xterm(const QStringList& command)
    {
        auto app = start(QStringLiteral("xterm"), QStringList{QStringLiteral("-e")} + command, QStringLiteral("XTerm"),
                         environment);
        EXPECT_TRUE(bringForward(*app, false));
        return app;
    }
    QStringList tmux(const QStringList& command) const { return QStringList{QStringLiteral("-S"), tmuxSocket} + command; }
    // Runs a tmux client with the test's home; its exit code.
    int tmuxRun(const QStringList& command) const
    {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral("tmux"), tmux(command));
        return p.waitForFinished(kWait) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QByteArray tmuxOut(const QStringList& command) const
    {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral("tmux"), tmux(command));
        return p.waitForFinished(kWait) && p.exitCode() == 0 ? p.readAllStandardOutput().trimmed() : QByteArray();
    }

    struct Agent {
        SendDestination destination;
        QString folder;
    };
    static Agent agent(const char* name)
    {
        const QString id = QStringLiteral("claude.") + QLatin1String(name);
        return {{QStringLiteral("session:") + id, QString::fromLatin1(name), ProviderGlyph::Claude, true,
                 QStringLiteral("claude"), id},
                QString()};
    }
    // Two live sessions of one project, one per recorder.
    void liveSessions(const Agent& a, const Agent& b)
    {
        const QString project = QStringLiteral("/work/app");
        rig.notch.model()->setSessions(
            {{QStringLiteral("claude"),
              {RoutingRig::session(a.destination.sessionID->toLatin1().constData(), a.destination.name.toLatin1().constData(),
                                   "claude:a", recorderPid(a.folder), project),
               RoutingRig::session(b.destination.sessionID->toLatin1().constData(), b.destination.name.toLatin1().constData(),
                                   "claude:b", recorderPid(b.folder), project)}}});
    }

    // Three rounds to each agent: nothing reaches either; the notch says the note is on the
    // clipboard and why; a key typed into the xterm then reaches only the agent it shows.
    void expectNothingTypedIn(const Agent (&agents)[2], const QString& server, int inFront)
    {
        for (int round = 1; round <= 3; ++round) {
            for (const int chosen : {0, 1}) {
                const Agent& to = agents[chosen];
                const QString note = QStringLiteral("round %1 for %2").arg(round).arg(to.destination.name);
                const std::string at = server.toStdString() + ", round " + std::to_string(round) + " to "
                                     + to.destination.name.toStdString();
                clearBytes(agents[0].folder);
                clearBytes(agents[1].folder);
                const std::optional<NotchMoment> moment = send(note, to.destination);
                ASSERT_TRUE(moment) << at;
                EXPECT_EQ(moment->title, QStringLiteral("Copied for ") + to.destination.name) << at;
                EXPECT_EQ(moment->detail, QString::fromUtf8("1 line on the clipboard \u2014 it runs inside ") + server) << at;
                EXPECT_EQ(pasteboard.text(), note) << at;
                // A key typed now comes after anything posted before, and only to the agent shown.
                keys->post(XK_z, 0);
                EXPECT_TRUE(QTest::qWaitFor([&] { return bytes(agents[inFront].folder) == "z"; }, kWait))
                    << at << ": " << shown(bytes(agents[inFront].folder)).constData();
                EXPECT_EQ(bytes(agents[1 - inFront].folder), QByteArray())
                    << at << ": " << shown(bytes(agents[1 - inFront].folder)).constData();
            }
        }
    }

    QString tmuxSocket;
    QString screenName;
};

TEST_P(X11MultiplexerSendTest, InsideScreenOrDvtmNoNoteIsTypedIntoTheWindow)
{
    Agent agents[] = {agent("scA"), agent("scB")};
    agents[0].folder = recorded();
    agents[1].folder = recordedSecond();
    ASSERT_TRUE(QDir().mkpath(agents[1].folder));

    // GNU screen with two windows, the second one shown.
    const QString screens = dir.filePath(QStringLiteral("screens"));
    ASSERT_TRUE(QDir().mkpath(screens));
    ASSERT_TRUE(QFile::setPermissions(screens, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    environment.insert(QStringLiteral("SCREENDIR"), screens); // where its sockets go: the test's own
    screenName = QStringLiteral("tv%1").arg(QCoreApplication::applicationPid());
    auto window = xterm(QStringList{QStringLiteral("screen"), QStringLiteral("-S"), screenName} + recorder(agents[0].folder));
    ASSERT_TRUE(window);
    ASSERT_TRUE(recorderReady(agents[0].folder)) << "screen never started the first agent";
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral("screen"),
                 QStringList{QStringLiteral("-S"), screenName, QStringLiteral("-X"), QStringLiteral("screen")}
                     + recorder(agents[1].folder));
    ASSERT_TRUE(second.waitForFinished(kWait) && second.exitCode() == 0) << second.readAllStandardError().constData();
    ASSERT_TRUE(recorderReady(agents[1].folder)) << "screen never started the second agent";
    liveSessions(agents[0], agents[1]);
    expectNothingTypedIn(agents, QStringLiteral("screen"), 1);
    if (HasFatalFailure())
        return;
    window.reset();

    // dvtm with two panes, the second one focused.
    Agent panes[] = {agent("dvA"), agent("dvB")};
    panes[0].folder = dir.filePath(QStringLiteral("dvtm-a"));
    panes[1].folder = dir.filePath(QStringLiteral("dvtm-b"));
    ASSERT_TRUE(QDir().mkpath(panes[0].folder));
    ASSERT_TRUE(QDir().mkpath(panes[1].folder));
    window = xterm({QStringLiteral("dvtm"), recorder(panes[0].folder).join(u' '), recorder(panes[1].folder).join(u' ')});
    ASSERT_TRUE(window);
    ASSERT_TRUE(recorderReady(panes[0].folder) && recorderReady(panes[1].folder)) << "dvtm never started the agents";
    liveSessions(panes[0], panes[1]);
    expectNothingTypedIn(panes, QStringLiteral("dvtm"), 1);
}

// tmux: the chosen agent's pane takes the note and Enter, whichever pane is shown, with its
// client attached in an xterm and with none; nothing reaches the other agent.
TEST_P(X11MultiplexerSendTest, InsideTmuxTheChosenPaneGetsTheNoteSubmitted)
{
    struct Layout {
        const char* name;
        QStringList second; // how the second agent's pane comes
        bool attached;
    };
    const Layout layouts[] = {
        {"two windows, attached", {QStringLiteral("new-window"), QStringLiteral("-t"), QStringLiteral("tv:")}, true},
        {"two panes of one window, attached", {QStringLiteral("split-window"), QStringLiteral("-t"), QStringLiteral("tv:")}, true},
        {"two windows, detached", {QStringLiteral("new-window"), QStringLiteral("-t"), QStringLiteral("tv:")}, false},
        {"two panes of one window, detached", {QStringLiteral("split-window"), QStringLiteral("-t"), QStringLiteral("tv:")}, false},
    };
    int layoutNumber = 0;
    for (const Layout& layout : layouts) {
        ++layoutNumber;
        Agent agents[] = {agent("tmA"), agent("tmB")};
        agents[0].folder = dir.filePath(QStringLiteral("tmux-%1-a").arg(layoutNumber));
        agents[1].folder = dir.filePath(QStringLiteral("tmux-%1-b").arg(layoutNumber));
        ASSERT_TRUE(QDir().mkpath(agents[0].folder));
        ASSERT_TRUE(QDir().mkpath(agents[1].folder));
        // A server of its own for each layout, on a socket of the test's.
        if (!tmuxSocket.isEmpty())
            tmuxRun({QStringLiteral("kill-server")});
        tmuxSocket = dir.filePath(QStringLiteral("tmux-%1").arg(layoutNumber));
        ASSERT_EQ(tmuxRun(QStringList{QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"),
                                      QStringLiteral("tv")}
                          + recorder(agents[0].folder)),
                  0)
            << layout.name;
        ASSERT_EQ(tmuxRun(layout.second + recorder(agents[1].folder)), 0) << layout.name;
        ASSERT_TRUE(recorderReady(agents[0].folder) && recorderReady(agents[1].folder)) << layout.name;
        QHash<QString, QString> paneOf; // folder → pane id
        for (const QByteArray& line : tmuxOut({QStringLiteral("list-panes"), QStringLiteral("-a"), QStringLiteral("-F"),
                                               QStringLiteral("#{pane_pid} #{pane_id}")})
                                          .split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            for (const Agent& a : agents)
                if (fields.size() == 2 && fields[0].toInt() == recorderPid(a.folder))
                    paneOf.insert(a.folder, QString::fromLatin1(fields[1]));
        }
        ASSERT_EQ(paneOf.size(), 2) << layout.name;
        std::unique_ptr<App> window;
        if (layout.attached) {
            window = xterm(QStringList{QStringLiteral("tmux")} + tmux({QStringLiteral("attach"), QStringLiteral("-t"), QStringLiteral("tv")}));
            ASSERT_TRUE(window);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tmuxOut({QStringLiteral("list-clients")}).isEmpty(); }, kWait));
        }
        liveSessions(agents[0], agents[1]);

        for (int round = 1; round <= 3; ++round) {
            // The second agent's pane is the one shown: the first send goes to the other.
            for (const int chosen : {0, 1}) {
                const Agent& to = agents[chosen];
                const Agent& other = agents[1 - chosen];
                // The last round's note has two lines; tmux passes its line break on as CR.
                const QString note = round == 3 ? QStringLiteral("round 3 for %1\nand run the tests").arg(to.destination.name)
                                                : QStringLiteral("round %1 for %2").arg(round).arg(to.destination.name);
                const std::string at = std::string(layout.name) + ", round " + std::to_string(round) + " to "
                                     + to.destination.name.toStdString();
                clearBytes(agents[0].folder);
                clearBytes(agents[1].folder);
                const std::optional<NotchMoment> moment = send(note, to.destination);
                ASSERT_TRUE(moment) << at;
                EXPECT_EQ(moment->title, QStringLiteral("Sent to ") + to.destination.name) << at;
                EXPECT_EQ(moment->detail, SendRouting::lineCountText(note) + QString::fromUtf8(" \u2014 ")
                                              + to.destination.name + QStringLiteral(" is on it"))
                    << at;
                EXPECT_TRUE(QTest::qWaitFor([&] { return arrivedAsSent(bytes(to.folder), note, false); }, kWait))
                    << at << ": " << shown(bytes(to.folder)).constData();
                // A key tmux gives the other pane now comes after anything given it before.
                ASSERT_FALSE(tmuxOut({QStringLiteral("send-keys"), QStringLiteral("-t"), paneOf.value(other.folder),
                                      QStringLiteral("z"), QStringLiteral(";"), QStringLiteral("display"),
                                      QStringLiteral("-p"), QStringLiteral("ok")})
                                 .isEmpty())
                    << at;
                EXPECT_TRUE(QTest::qWaitFor([&] { return bytes(other.folder) == "z"; }, kWait))
                    << at << ": " << shown(bytes(other.folder)).constData();
                EXPECT_TRUE(arrivedAsSent(bytes(to.folder), note, false)) << at << ": " << shown(bytes(to.folder)).constData();
                // Nothing was left in tmux's buffers.
                EXPECT_EQ(tmuxOut({QStringLiteral("list-buffers")}), QByteArray()) << at;
            }
        }
    }

    // The server's socket gone: tmux cannot be reached, and the note stays on the clipboard.
    const pid_t server = tmuxOut({QStringLiteral("display"), QStringLiteral("-p"), QStringLiteral("#{pid}")}).toInt();
    ASSERT_GT(server, 1);
    ASSERT_TRUE(QFile::remove(tmuxSocket));
    const auto endServer = qScopeGuard([server] { ::kill(server, SIGTERM); });
    clearBytes(dir.filePath(QStringLiteral("tmux-4-a")));
    const Agent lost = agent("tmA");
    const std::optional<NotchMoment> moment = send(QStringLiteral("after the socket went"), lost.destination);
    ASSERT_TRUE(moment);
    EXPECT_EQ(moment->title, QStringLiteral("Copied for tmA"));
    EXPECT_EQ(moment->detail, QString::fromUtf8("1 line on the clipboard \u2014 its tmux pane can't be reached"));
    EXPECT_EQ(pasteboard.text(), QStringLiteral("after the socket went"));
    EXPECT_EQ(bytes(dir.filePath(QStringLiteral("tmux-4-a"))), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Stock, X11MultiplexerSendTest, ::testing::Values(Terminal{"xterm", "XTerm", false}),
                         terminalTestName);

} // namespace
