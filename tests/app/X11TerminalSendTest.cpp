// A note sent from the workspace to an agent running in each stock terminal, through the
// send routing of the app with the real window list, keys, clipboard and selection: the
// bytes the agent gets and the words the notch shows, for a one-line, a multi-line and a
// long note and the two that Tilix and Konsole ask about, three times each, to an agent
// without and then with bracketed paste; with a clipboard manager running beside it.

#include "RoutingFixture.h"
#include "app/SendRouting.h"
#include "capture/NumberedText.h"
#include "capture/X11TerminalFixture.h"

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
        routing = std::make_unique<SendRouting>(
            SendRouting::Platform{*front, *desktops.desktops, *desktops.windows, *keys, *rig.services.launcher, timers,
                                  clock, {}, &pasteboard, selection.get(), nullptr},
            std::move(targets));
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

} // namespace
