// Capture and delivery against terminals exactly as Debian installs them (no resource,
// translation or configuration of ours), each running a program that records every byte
// and every signal the terminal gives it.

#include "X11TerminalFixture.h"
#include "capture/CapturePrinters.h"

using namespace x11test;
using input::DeliveryOutcome;
using input::SendDelivery;

namespace {

class X11TerminalTest : public X11TerminalFixture {
protected:
    std::unique_ptr<input::Delivery> makeDelivery()
    {
        return std::make_unique<input::Delivery>(
            input::Delivery::Services{*front, *keys, timers, clock, {}, &pasteboard, selection.get(), nullptr});
    }
};

TEST_P(X11TerminalTest, CaptureWithNothingSelectedSendsTheProgramNothing)
{
    auto terminal = this->terminal();
    ASSERT_TRUE(terminal);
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
    ASSERT_TRUE(terminal);
    // A double click on a word selects it, and the terminal takes PRIMARY. Every row starts
    // with the word: halfway down the window, 30 px in (past urxvt's scroll bar).
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const Status measured = XGetGeometry(display, terminal->window, &root, &x, &y, &width, &height, &border, &depth);
    XCloseDisplay(display);
    ASSERT_NE(measured, 0);
    // Alacritty holds its selections in a bare window of a second connection, which names no
    // process: the X server's own record of the connection's process says whose it is.
    const auto selected = [&] {
        const std::optional<platform::AppWindow> active = front->activeWindow();
        return active && selection->isOwnedBy(*active);
    };
    // Two clicks make a double click only within the terminal's multi-click time (xterm's is
    // 250 ms): on a busy machine the second can come too late, and a person then clicks twice
    // again. A pause longer than that time first, so no attempt continues the one before.
    for (int attempt = 0; attempt < 3 && !selected(); ++attempt) {
        if (attempt > 0)
            QTest::qWait(600);
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(terminal->window),
                                     QStringLiteral("30"), QString::number(height / 2), QStringLiteral("click"),
                                     QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                                     QStringLiteral("60"), QStringLiteral("1")}),
                  0);
        (void)QTest::qWaitFor(selected, 3000);
    }
    ASSERT_TRUE(selected()) << GetParam().program << " took no selection after three double clicks";

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    ASSERT_EQ(captured.size(), 1) << (failures.isEmpty() ? "" : capture::failureName(failures.first()).toStdString());
    // As the terminal selected it (st takes the end of the line along).
    EXPECT_EQ(captured.first().text.trimmed(), QStringLiteral("capturable"));
    // Read from the selection itself: no key was pressed and the clipboard is the user's.
    ASSERT_TRUE(captured.first().captureMetadata);
    EXPECT_EQ(captured.first().captureMetadata->method, CaptureMetadata::Method::accessibility);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("the user's clipboard"));
    EXPECT_EQ(bytesUpToAZ(), QByteArray("z")) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
}

TEST_P(X11TerminalTest, DeliveryPastesWithTheTerminalsOwnPasteAndSends)
{
    auto terminal = this->terminal();
    ASSERT_TRUE(terminal);
    pasteboard.setText(QStringLiteral("from a note"));
    auto delivery = makeDelivery();
    QList<DeliveryOutcome> outcomes;
    delivery->deliverToApp(SendDelivery::pasteAndSend, windowPid, 0, std::nullopt,
                           [&](DeliveryOutcome o) { outcomes.append(o); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, kWait));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::sent});
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes() == "from a note\r"; }, kWait)) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
}

TEST_P(X11TerminalTest, NoKeyWhileAnotherClientHoldsTheKeyboard)
{
    auto terminal = this->terminal();
    ASSERT_TRUE(terminal);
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
    delivery->deliverToApp(SendDelivery::pasteAndSend, windowPid, 0, std::nullopt,
                           [&](DeliveryOutcome o) { outcomes.append(o); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, kWait));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::copied});

    XUngrabKeyboard(prompt, CurrentTime);
    XCloseDisplay(prompt);
    EXPECT_EQ(bytesUpToAZ(), QByteArray("z")) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Stock, X11TerminalTest, stockTerminals(), terminalTestName);

} // namespace
