// Capture and delivery against terminals exactly as Debian installs them (no resource,
// translation or configuration of ours), each running a program that records every byte
// and every signal the terminal gives it.

#include "X11CaptureFixture.h"

#include "platform/Terminals.h"

#include <QDir>
#include <QStandardPaths>

#include <X11/Xlib.h>

using namespace x11test;
using input::DeliveryOutcome;
using input::SendDelivery;

namespace {

struct Terminal {
    const char* program;
    const char* appID; // its WM_CLASS class
    bool safeCopy;     // whether its table entry has a copy chord
};

void PrintTo(const Terminal& terminal, std::ostream* out)
{
    *out << terminal.program;
}

class X11TerminalTest : public X11CaptureTest, public ::testing::WithParamInterface<Terminal> {
protected:
    void SetUp() override
    {
        X11CaptureTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(GetParam().program)).isEmpty())
            << GetParam().program << " is missing: scripts/setup installs it";
        ASSERT_TRUE(QDir().mkpath(recorded()));
    }

    QString recorded() const { return dir.filePath(QStringLiteral("recorded")); }
    QByteArray file(const char* name) const
    {
        QFile f(recorded() + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray bytes() const { return file("bytes"); }
    QByteArray raised() const { return file("signals"); }

    // The terminal with the recorder in it, in front and ready.
    std::unique_ptr<App> terminal(const QString& firstLine = {})
    {
        QStringList arguments{QStringLiteral("-e"), QStringLiteral(TV_BYTE_RECORDER), recorded()};
        if (!firstLine.isEmpty())
            arguments.append(firstLine);
        auto app = start(QString::fromLatin1(GetParam().program), arguments, QString::fromLatin1(GetParam().appID));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(recorded() + QStringLiteral("/ready")); }, kWait));
        EXPECT_TRUE(bringForward(*app, false));
        const std::optional<platform::AppWindow> front = this->front->activeWindow();
        EXPECT_TRUE(front && front->isTerminal());
        EXPECT_NE(front ? platform::terminalBindings(*front) : nullptr, nullptr) << front->appID().toStdString();
        return app;
    }

    // A key typed now arrives after anything posted before it: once it is in, so is the rest.
    QByteArray bytesUpToAZ()
    {
        keys->post(XK_z, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bytes().endsWith('z'); }, kWait)) << bytes().toHex(' ').constData();
        return bytes();
    }

    std::unique_ptr<input::Delivery> makeDelivery()
    {
        return std::make_unique<input::Delivery>(
            input::Delivery::Services{*front, *keys, timers, clock, {}, &pasteboard, selection.get(), nullptr});
    }
};

TEST_P(X11TerminalTest, CaptureWithNothingSelectedSendsTheProgramNothing)
{
    auto terminal = this->terminal();
    selectElsewhere();

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    EXPECT_EQ(failures, QList<Failure>{GetParam().safeCopy ? Failure::nothingSelected : Failure::nothingSelectedInTerminal});

    EXPECT_EQ(bytesUpToAZ(), QByteArray("z")) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
    EXPECT_EQ(pasteboard.text(), QStringLiteral("the user's clipboard"));
}

TEST_P(X11TerminalTest, CaptureReadsWhatIsSelectedInTheTerminal)
{
    auto terminal = this->terminal(QStringLiteral("capturable"));
    // A double click on the first word selects it, and the terminal takes PRIMARY (30 px in:
    // past urxvt's scroll bar).
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(terminal->window),
                                 QStringLiteral("30"), QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("--repeat"),
                                 QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selection->isOwnedBy(*front->activeWindow()); }, kWait));

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    ASSERT_EQ(captured.size(), 1) << (failures.isEmpty() ? "" : input::failureName(failures.first()).toStdString());
    // As the terminal selected it (st takes the end of the line along).
    EXPECT_EQ(captured.first().text.trimmed(), QStringLiteral("capturable"));
    EXPECT_EQ(bytesUpToAZ(), QByteArray("z")) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
}

TEST_P(X11TerminalTest, DeliveryPastesWithTheTerminalsOwnPasteAndSends)
{
    auto terminal = this->terminal();
    pasteboard.setText(QStringLiteral("from a note"));
    auto delivery = makeDelivery();
    QList<DeliveryOutcome> outcomes;
    delivery->deliverToApp(SendDelivery::pasteAndSend, terminal->pid, std::nullopt,
                           [&](DeliveryOutcome o) { outcomes.append(o); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, kWait));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::sent});
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes() == "from a note\r"; }, kWait)) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
}

TEST_P(X11TerminalTest, NoKeyWhileAnotherClientHoldsTheKeyboard)
{
    auto terminal = this->terminal();
    pasteboard.setText(QStringLiteral("from a note"));
    // A password prompt or a screen locker: another client grabs the whole keyboard.
    Display* prompt = XOpenDisplay(nullptr);
    ASSERT_NE(prompt, nullptr);
    ASSERT_EQ(XGrabKeyboard(prompt, DefaultRootWindow(prompt), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(prompt, False);

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(captured.isEmpty());
    auto delivery = makeDelivery();
    QList<DeliveryOutcome> outcomes;
    delivery->deliverToApp(SendDelivery::pasteAndSend, terminal->pid, std::nullopt,
                           [&](DeliveryOutcome o) { outcomes.append(o); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, kWait));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::copied});

    XUngrabKeyboard(prompt, CurrentTime);
    XCloseDisplay(prompt);
    EXPECT_EQ(bytesUpToAZ(), QByteArray("z")) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Stock, X11TerminalTest,
                         ::testing::Values(Terminal{"xterm", "XTerm", false}, Terminal{"uxterm", "UXTerm", false},
                                           Terminal{"urxvt", "URxvt", true}, Terminal{"stterm", "st-256color", true}),
                         [](const ::testing::TestParamInfo<Terminal>& info) {
                             return std::string(info.param.program);
                         });

} // namespace
