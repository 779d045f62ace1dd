// Capture and delivery against real applications on the private display (Xvfb with
// openbox): a small Qt text field in its own process, and a clipboard owner that sends
// large data in pieces. Terminals have their own file.

#include "NumberedText.h"
#include "X11CaptureFixture.h"

#include "platform/FocusedText.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "capture/CapturePrinters.h"
#include "notes/NotePrinters.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace x11test;
using input::DeliveryOutcome;
using input::SendDelivery;

namespace {

TEST_F(X11CaptureTest, TheSelectionOfTheAppInFrontIsReadDirectly)
{
    auto field = textField({QStringLiteral("--text"), QStringLiteral("picked words")});
    ASSERT_TRUE(bringForward(*field));
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    // Selecting in the field (a Shift+End after Home) makes it the owner of the selection.
    keys->post(XK_Home, 0);
    keys->post(XK_End, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selection->isOwnedBy(*front->activeWindow()); }, kWait));

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    ASSERT_EQ(captured.size(), 1) << (failures.isEmpty() ? "" : capture::failureName(failures.first()).toStdString());
    EXPECT_EQ(captured.first().text, QStringLiteral("picked words"));
    EXPECT_EQ(captured.first().captureMetadata->method, CaptureMetadata::Method::accessibility);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("the user's clipboard"));
}

TEST_F(X11CaptureTest, WithoutASelectionTheCopyIsReadAndTheClipboardPutBack)
{
    auto field = textField({QStringLiteral("--text"), QStringLiteral("copied words")});
    ASSERT_TRUE(bringForward(*field));
    selectElsewhere();

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    ASSERT_EQ(captured.size(), 1) << (failures.isEmpty() ? "" : capture::failureName(failures.first()).toStdString());
    EXPECT_EQ(captured.first().text, QStringLiteral("copied words"));
    EXPECT_EQ(captured.first().captureMetadata->method, CaptureMetadata::Method::clipboard);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("the user's clipboard"));
}

TEST_F(X11CaptureTest, AClipboardSentInPiecesIsPutBackWhole)
{
    // Its owner sends anything large in pieces, as GTK and Xt applications do.
    constexpr qsizetype size = 1'000'000;
    App owner;
    QObject::connect(&owner.process, &QProcess::readyReadStandardOutput,
                     [&owner] { owner.out += owner.process.readAllStandardOutput(); });
    owner.process.start(QStringLiteral(TV_SELECTION_OWNER_HELPER), {QString::number(size)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.said("owner"); }, kWait));
    ASSERT_TRUE(pasteboard.text() == numberedText(size)) << pasteboard.text().value_or(QString()).size() << " characters";
    auto field = textField({QStringLiteral("--text"), QStringLiteral("copied words")});
    ASSERT_TRUE(bringForward(*field));
    selectElsewhere();

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    ASSERT_EQ(captured.size(), 1) << (failures.isEmpty() ? "" : capture::failureName(failures.first()).toStdString());
    EXPECT_EQ(captured.first().text, QStringLiteral("copied words"));
    EXPECT_TRUE(pasteboard.text() == numberedText(size)) << pasteboard.text().value_or(QString()).size() << " characters";
}

TEST_F(X11CaptureTest, AnAppThatIgnoresTheCopyLeavesTheClipboardAlone)
{
    auto field = textField({QStringLiteral("--text"), QStringLiteral("kept inside"), QStringLiteral("--ignore-copy")});
    ASSERT_TRUE(bringForward(*field));
    selectElsewhere();
    const quint64 count = pasteboard.changeCount();

    auto controller = makeController();
    QElapsedTimer elapsed;
    elapsed.start();
    controller->capture();
    ASSERT_TRUE(finished());
    EXPECT_GE(elapsed.elapsed(), input::ClipboardFallback::defaultDeadline.count());
    EXPECT_EQ(failures, QList<Failure>{Failure::nothingSelected});
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("the user's clipboard"));
}

TEST_F(X11CaptureTest, DeliveryPastesAndSendsIntoTheAppInFront)
{
    auto field = textField();
    ASSERT_TRUE(bringForward(*field));
    pasteboard.setText(QStringLiteral("hello agent"));
    input::Delivery delivery({*front, *keys, timers, clock, {}});
    QList<DeliveryOutcome> outcomes;
    const auto record = [&](DeliveryOutcome o) { outcomes.append(o); };

    delivery.deliverToApp(SendDelivery::copy, field->pid, 0, std::nullopt, record);
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::copied});

    delivery.deliverToApp(SendDelivery::paste, field->pid, 0, std::nullopt, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2; }, kWait));
    EXPECT_EQ(outcomes.last(), DeliveryOutcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->said("text hello agent"); }, kWait));

    // No accessibility bus to confirm the field: pasted, and Return is not pressed.
    delivery.deliverToApp(SendDelivery::pasteAndSend, field->pid, 0, std::nullopt, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 3; }, kWait));
    EXPECT_EQ(outcomes.last(), DeliveryOutcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->said("text hello agenthello agent"); }, kWait));
    ASSERT_TRUE(typeInto(*field, XK_x, "text hello agenthello agentx"));
    EXPECT_FALSE(field->out.contains("return "));
}

// The field is confirmed on the accessibility bus (AT-SPI), as a Qt application exposes it
// while accessibility is on: Return follows the paste. A password field is no such field.
TEST_F(X11CaptureTest, AFieldTheAccessibilityBusConfirmsGetsTheReturn)
{
    std::unique_ptr<platform::FocusedText> fields = platform::makeAtspiFocusedText();
    ASSERT_TRUE(fields && fields->isAvailable()) << "scripts/test runs a session bus, which starts the accessibility bus";
    QProcessEnvironment accessible = QProcessEnvironment::systemEnvironment();
    accessible.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));

    auto field = textField({}, accessible);
    ASSERT_TRUE(bringForward(*field));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields->hasFocusedEditableText(field->pid); }, kWait));
    pasteboard.setText(QStringLiteral("hello agent"));
    input::Delivery delivery({*front, *keys, timers, clock, {}, &pasteboard, selection.get(), fields.get()});
    QList<DeliveryOutcome> outcomes;
    const auto record = [&](DeliveryOutcome o) { outcomes.append(o); };
    delivery.deliverToApp(SendDelivery::pasteAndSend, field->pid, 0, std::nullopt, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 1; }, kWait));
    EXPECT_EQ(outcomes.last(), DeliveryOutcome::sent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->said("return hello agent"); }, kWait));

    auto password = textField({QStringLiteral("--password")}, accessible);
    ASSERT_TRUE(bringForward(*password));
    EXPECT_FALSE(fields->hasFocusedEditableText(password->pid));
    delivery.deliverToApp(SendDelivery::pasteAndSend, password->pid, 0, std::nullopt, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2; }, 3 * kWait));
    EXPECT_EQ(outcomes.last(), DeliveryOutcome::pasted);
    EXPECT_FALSE(password->out.contains("return "));
}

TEST_F(X11CaptureTest, FocusMovedAwayDuringTheSettleDelayPastesNothing)
{
    auto target = textField();
    auto other = textField();
    // Only which window the window manager calls active matters until the keys are typed.
    ASSERT_TRUE(bringForward(*other, false));
    ASSERT_TRUE(bringForward(*target, false));
    pasteboard.setText(QStringLiteral("not for the other app"));
    platform::ManualTimerSource manualTimers;
    platform::ManualClock manualClock;
    input::Delivery delivery({*front, *keys, manualTimers, manualClock, {}});
    QList<DeliveryOutcome> outcomes;
    delivery.deliverToApp(SendDelivery::pasteAndSend, target->pid, 0, std::nullopt,
                          [&](DeliveryOutcome o) { outcomes.append(o); });

    ASSERT_TRUE(bringForward(*other, false)); // the user switched during the settle delay
    manualTimers.fire(input::Delivery::settle);
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::notInFront});

    // Nothing went to either field: what is typed now is all each one shows.
    ASSERT_TRUE(typeInto(*other, XK_q, "text q"));
    ASSERT_TRUE(bringForward(*target, false));
    ASSERT_TRUE(typeInto(*target, XK_w, "text w"));
    EXPECT_FALSE(other->out.contains("not for the other app"));
    EXPECT_FALSE(target->out.contains("not for the other app"));
}

} // namespace

namespace {

// Another X client with a window of its own, asking for our selections as a terminal pasting
// them or a clipboard manager reading them does.
struct AskingClient {
    Display* display = XOpenDisplay(nullptr);
    Window window = display ? XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0) : 0;

    ~AskingClient()
    {
        if (display)
            XCloseDisplay(display);
    }

    // Asks for the selection's text and waits for the answer (Qt answers it on our side).
    bool ask(const char* selection) { return read(selection, "UTF8_STRING").has_value(); }

    // The selection converted to the target, asked with that time stamp; none when refused.
    std::optional<QByteArray> read(const char* selection, const char* target, Time at = CurrentTime)
    {
        if (!answered(selection, target, at))
            return std::nullopt;
        return take();
    }

    // Asks and waits until the answer is there to read, without reading it.
    bool answered(const char* selection, const char* target = "UTF8_STRING", Time at = CurrentTime)
    {
        const Atom property = XInternAtom(display, "TV_ASKED", False);
        XDeleteProperty(display, window, property);
        XConvertSelection(display, XInternAtom(display, selection, False), XInternAtom(display, target, False), property,
                          window, at);
        XFlush(display);
        std::optional<XSelectionEvent> answer;
        return QTest::qWaitFor([&] {
                   XEvent event;
                   while (!answer && XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
                       answer = event.xselection;
                   return answer.has_value();
               }, kWait)
            && (answeredWith = answer->time, answer->property != None);
    }

    // Reads the answer, deleting it as every asker does once it has it.
    std::optional<QByteArray> take()
    {
        const Atom property = XInternAtom(display, "TV_ASKED", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) != Success
            || !data)
            return std::nullopt;
        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(count) * (format == 32 ? qsizetype(sizeof(long)) : format / 8));
        XFree(data);
        return bytes;
    }

    Time answeredWith = 0; // the time stamp of the last answer

    // A time stamp from the server, later than anything it did before.
    Time serverTime()
    {
        XSelectInput(display, window, PropertyChangeMask);
        const Atom property = XInternAtom(display, "TV_NOW", False);
        XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace, nullptr, 0);
        XEvent event;
        do
            XWindowEvent(display, window, PropertyChangeMask, &event);
        while (event.xproperty.atom != property);
        return event.xproperty.time;
    }
};

} // namespace

// A paste counts as the terminal's only when the terminal's own client asked: a clipboard
// manager reading each new selection at once is no paste.
TEST_F(X11CaptureTest, OnlyTheTerminalsOwnAskingCountsAsItsPaste)
{
    AskingClient terminal;
    AskingClient manager;
    ASSERT_TRUE(terminal.display && manager.display);
    const platform::AppWindow terminalWindow{terminal.window, std::nullopt, QStringLiteral("XTerm"), QStringLiteral("xterm")};
    const platform::AppWindow managerWindow{manager.window, std::nullopt, QStringLiteral("Parcellite"), QStringLiteral("parcellite")};
    for (int round = 1; round <= 3; ++round) {
        const QString text = QStringLiteral("note %1").arg(round);
        pasteboard.setText(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.text() == text; }, kWait));
        ASSERT_TRUE(selection->setText(text));
        const std::optional<quint64> clipboardBefore = pasteboard.textHandedOut(terminalWindow);
        const std::optional<quint64> primaryBefore = selection->textHandedOut(terminalWindow);
        ASSERT_TRUE(clipboardBefore && primaryBefore);
        const quint64 managerBefore = pasteboard.textHandedOut(managerWindow).value_or(0);

        ASSERT_TRUE(manager.ask("CLIPBOARD")) << round;
        ASSERT_TRUE(manager.ask("PRIMARY")) << round;
        EXPECT_EQ(pasteboard.textHandedOut(terminalWindow), clipboardBefore) << round;
        EXPECT_EQ(selection->textHandedOut(terminalWindow), primaryBefore) << round;
        EXPECT_EQ(pasteboard.textHandedOut(managerWindow), managerBefore + 1) << round;

        ASSERT_TRUE(terminal.ask("CLIPBOARD")) << round;
        EXPECT_EQ(pasteboard.textHandedOut(terminalWindow), *clipboardBefore + 1) << round;
        ASSERT_TRUE(terminal.ask("PRIMARY")) << round;
        EXPECT_EQ(selection->textHandedOut(terminalWindow), *primaryBefore + 1) << round;
    }
}

// The text is the terminal's only once it has read the answer (and deleted it, as every asker
// does): asked and answered is not yet read.
TEST_F(X11CaptureTest, AnAnswerCountsAsTakenOnlyOnceTheAskerHasReadIt)
{
    AskingClient terminal;
    AskingClient manager;
    ASSERT_TRUE(terminal.display && manager.display);
    const platform::AppWindow terminalWindow{terminal.window, std::nullopt, QStringLiteral("XTerm"), QStringLiteral("xterm")};
    const platform::AppWindow managerWindow{manager.window, std::nullopt, QStringLiteral("Parcellite"), QStringLiteral("parcellite")};
    for (int round = 1; round <= 3; ++round) {
        const QString text = QStringLiteral("note %1").arg(round);
        pasteboard.setText(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.text() == text; }, kWait));
        ASSERT_TRUE(selection->setText(text));
        const std::optional<quint64> clipboardBefore = pasteboard.textTaken(terminalWindow);
        const std::optional<quint64> primaryBefore = selection->textTaken(terminalWindow);
        ASSERT_TRUE(clipboardBefore && primaryBefore) << round;
        const quint64 managerBefore = pasteboard.textTaken(managerWindow).value_or(0);

        ASSERT_TRUE(manager.ask("CLIPBOARD")) << round;
        ASSERT_TRUE(terminal.answered("CLIPBOARD")) << round;
        EXPECT_EQ(pasteboard.textTaken(terminalWindow), clipboardBefore) << round;
        EXPECT_EQ(terminal.take(), text.toUtf8()) << round;
        EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.textTaken(terminalWindow) == *clipboardBefore + 1; }, kWait))
            << round;

        ASSERT_TRUE(terminal.answered("PRIMARY")) << round;
        EXPECT_EQ(selection->textTaken(terminalWindow), primaryBefore) << round;
        EXPECT_EQ(terminal.take(), text.toUtf8()) << round;
        EXPECT_TRUE(QTest::qWaitFor([&] { return selection->textTaken(terminalWindow) == *primaryBefore + 1; }, kWait))
            << round;
        EXPECT_EQ(pasteboard.textTaken(terminalWindow), *clipboardBefore + 1) << round;
        EXPECT_EQ(pasteboard.textTaken(managerWindow), managerBefore + 1) << round;
    }
}

// A clipboard manager asks with a time stamp it fetched a moment earlier; when our note went
// up in that moment, it still gets the note, not a refusal it would take for an empty
// clipboard (and put its last item back over the note). Asked later, the answer carries the
// time it was asked with.
TEST_F(X11CaptureTest, AManagerAskingWithATimeFromJustBeforeTheNoteGetsTheNote)
{
    AskingClient manager;
    ASSERT_TRUE(manager.display);
    for (int round = 1; round <= 3; ++round) {
        const QString text = QStringLiteral("note %1").arg(round);
        const Time before = manager.serverTime();
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager.serverTime() > before; }, kWait));
        pasteboard.setText(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.text() == text; }, kWait));
        ASSERT_TRUE(selection->setText(text));
        for (const char* which : {"CLIPBOARD", "PRIMARY"}) {
            const std::string at = "round " + std::to_string(round) + " " + which;
            EXPECT_TRUE(manager.read(which, "TARGETS", before).has_value()) << at;
            EXPECT_EQ(manager.read(which, "UTF8_STRING", before), text.toUtf8()) << at;
            const Time now = manager.serverTime();
            EXPECT_EQ(manager.read(which, "UTF8_STRING", now), text.toUtf8()) << at;
            EXPECT_EQ(manager.answeredWith, now) << at;
        }
    }
}
