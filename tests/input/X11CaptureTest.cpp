// Capture and delivery against real applications on the private display (Xvfb with
// openbox): a small Qt text field in its own process, and an xterm running a shell.

#include "NumberedText.h"

#include "input/AccessibilityPermission.h"
#include "input/CaptureController.h"
#include "input/ClipboardFallback.h"
#include "input/Delivery.h"
#include "platform/Clock.h"
#include "platform/Desktops.h"
#include "platform/FrontWindow.h"
#include "platform/Pasteboard.h"
#include "platform/PrimarySelection.h"
#include "platform/Sounds.h"
#include "platform/SyntheticKeys.h"
#include "platform/Timers.h"
#include "workspace/store/WorkspaceStore.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

using input::CaptureController;
using input::DeliveryOutcome;
using input::SendDelivery;
using Failure = CaptureController::Failure;

namespace {

constexpr int kWait = 5000;

// An application window on the display, started by the test and ended with it.
struct App {
    QProcess process;
    QByteArray out;
    qint32 pid = 0;
    std::uint32_t window = 0;

    ~App()
    {
        process.kill();
        process.waitForFinished(2000);
    }
    bool said(const QByteArray& line) const { return out.contains(QByteArray(line + '\n')); }
    qsizetype activations() const { return out.count("active\n"); }
    bool reportsActivation = false; // the text field says when its window gets the keyboard
};

class X11CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        front = platform::makeX11FrontWindow();
        selection = platform::makeX11PrimarySelection();
        keys = platform::makeX11SyntheticKeys();
        desktops = platform::makeX11Desktops();
        ASSERT_TRUE(front && selection && keys && desktops.windows);
        ASSERT_TRUE(dir.isValid());
        pasteboard.setText(QStringLiteral("the user's clipboard"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.text() == QStringLiteral("the user's clipboard"); }, kWait));
    }

    std::unique_ptr<App> start(const QString& program, const QStringList& arguments, const QString& appID = {})
    {
        auto app = std::make_unique<App>();
        App* raw = app.get();
        QObject::connect(&app->process, &QProcess::readyReadStandardOutput,
                         [raw] { raw->out += raw->process.readAllStandardOutput(); });
        app->process.start(program, arguments);
        EXPECT_TRUE(app->process.waitForStarted(kWait));
        app->pid = qint32(app->process.processId());
        const bool shown = QTest::qWaitFor([&] {
            for (const platform::WindowInfo& w : desktops.windows->windows())
                if (w.ownerPID == app->pid || (!appID.isEmpty() && w.appID == appID && w.number != 0))
                    app->window = w.number;
            return app->window != 0;
        }, kWait);
        EXPECT_TRUE(shown) << program.toStdString();
        return app;
    }

    std::unique_ptr<App> textField(const QStringList& arguments = {})
    {
        auto app = start(QStringLiteral(TV_TEXT_FIELD_HELPER), arguments);
        app->reportsActivation = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->said("ready"); }, kWait));
        return app;
    }

    // Brings the window forward and waits until it is the active one (and, for a text
    // field, until the field itself knows it has the keyboard).
    bool bringForward(const App& app, bool untilTheFieldKnows = true)
    {
        const auto isActive = [&] {
            const std::optional<platform::AppWindow> active = front->activeWindow();
            return active && active->window == app.window;
        };
        const qsizetype before = app.activations();
        const bool wasActive = isActive() && before > 0;
        desktops.windows->activate(app.window);
        const bool ok = QTest::qWaitFor([&] {
            return isActive() && (!untilTheFieldKnows || !app.reportsActivation || wasActive || app.activations() > before);
        }, kWait);
        return ok;
    }

    // Types the key until the field shows it (the first presses may come before the field
    // has the keyboard).
    bool typeInto(const App& app, std::uint32_t keysym, const QByteArray& shown)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            keys->post(keysym, 0);
            if (QTest::qWaitFor([&] { return app.out.contains(shown); }, 125))
                return true;
        }
        return false;
    }

    // A selection this test process owns: left behind in an application not in front.
    void selectElsewhere()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("left elsewhere"), QClipboard::Selection);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<CaptureController> makeController()
    {
        store = std::make_unique<WorkspaceStore>(dir.filePath(QStringLiteral("Workspace")), timers, sharedClock);
        fallback = std::make_unique<input::ClipboardFallback>(
            input::ClipboardFallback::Services{pasteboard, *keys, *front, timers, clock});
        reader = std::make_unique<input::PrimarySelectionReader>(*front, *selection);
        auto controller = std::make_unique<CaptureController>(CaptureController::Services{
            *store, permission, *reader, *fallback, sounds, clock,
            [this] { return CaptureController::frontmostApp(*front); }, {}});
        controller->onCaptured = [this](const Note& note) { captured.append(note); };
        controller->onFailed = [this](Failure failure) { failures.append(failure); };
        return controller;
    }

    bool finished() { return QTest::qWaitFor([&] { return !captured.isEmpty() || !failures.isEmpty(); }, kWait); }

    std::unique_ptr<App> terminal();
    QString interrupted() const { return dir.filePath(QStringLiteral("interrupted")); }
    QString typed() const { return dir.filePath(QStringLiteral("typed")); }
    QByteArray typedText() const
    {
        QFile file(typed());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::FrontWindow> front;
    std::unique_ptr<platform::PrimarySelection> selection;
    std::unique_ptr<platform::SyntheticKeys> keys;
    platform::X11DesktopFacilities desktops;
    std::unique_ptr<platform::Pasteboard> ownPasteboard = [] {
        std::unique_ptr<platform::Pasteboard> x11 = platform::makeX11Pasteboard();
        return x11 ? std::move(x11) : std::unique_ptr<platform::Pasteboard>(std::make_unique<platform::QtPasteboard>());
    }();
    platform::Pasteboard& pasteboard = *ownPasteboard;
    platform::QtTimerSource timers;
    std::shared_ptr<platform::SystemClock> sharedClock = std::make_shared<platform::SystemClock>();
    platform::SystemClock& clock = *sharedClock;
    platform::RecordingSounds sounds;
    input::AccessibilityPermission permission{&input::AccessibilityPermission::x11Check, timers};
    std::unique_ptr<WorkspaceStore> store;
    std::unique_ptr<input::ClipboardFallback> fallback;
    std::unique_ptr<input::PrimarySelectionReader> reader;
    QList<Note> captured;
    QList<Failure> failures;
};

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
    ASSERT_EQ(captured.size(), 1) << (failures.isEmpty() ? "" : input::failureName(failures.first()).toStdString());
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
    ASSERT_EQ(captured.size(), 1) << (failures.isEmpty() ? "" : input::failureName(failures.first()).toStdString());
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
    ASSERT_EQ(captured.size(), 1) << (failures.isEmpty() ? "" : input::failureName(failures.first()).toStdString());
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

// Like the common terminals, this xterm copies and pastes with Ctrl+Shift+C and V. Its
// shell notes every interrupt in one file and keeps what is typed in another.
std::unique_ptr<App> X11CaptureTest::terminal()
{
    const QString translations = QStringLiteral(
        "XTerm*VT100.translations: #override \\n"
        "Shift Ctrl <Key>c: copy-selection(CLIPBOARD) \\n"
        "Shift Ctrl <Key>v: insert-selection(CLIPBOARD)");
    return start(QStringLiteral("xterm"),
                 {QStringLiteral("-xrm"), translations, QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("trap 'echo INT >> %1' INT; stty -icanon -echo; while :; do cat >> %2; done")
                      .arg(interrupted(), typed())},
                 QStringLiteral("XTerm"));
}

TEST_F(X11CaptureTest, ATerminalIsNeverSentCtrlC)
{
    auto terminal = this->terminal();
    ASSERT_TRUE(bringForward(*terminal));
    ASSERT_TRUE(front->activeWindow()->isTerminal());
    selectElsewhere();

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    EXPECT_EQ(failures, QList<Failure>{Failure::nothingSelected});

    // A key typed after the copy arrives after it: once it is in, so is anything before it.
    keys->post(XK_z, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedText().contains('z'); }, kWait));
    EXPECT_FALSE(QFile::exists(interrupted()));
}

TEST_F(X11CaptureTest, DeliveryIntoATerminalPastesWithCtrlShiftVAndSends)
{
    auto terminal = this->terminal();
    ASSERT_TRUE(bringForward(*terminal));
    pasteboard.setText(QStringLiteral("from a note"));
    input::Delivery delivery({*front, *keys, timers, clock, {}});
    QList<DeliveryOutcome> outcomes;
    delivery.deliverToApp(SendDelivery::pasteAndSend, terminal->pid, std::nullopt,
                          [&](DeliveryOutcome o) { outcomes.append(o); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, kWait));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::sent});
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedText().contains("from a note\n"); }, kWait)) << typedText().constData();
    EXPECT_FALSE(QFile::exists(interrupted()));
}

TEST_F(X11CaptureTest, DeliveryPastesAndSendsIntoTheAppInFront)
{
    auto field = textField();
    ASSERT_TRUE(bringForward(*field));
    pasteboard.setText(QStringLiteral("hello agent"));
    input::Delivery delivery({*front, *keys, timers, clock, {}});
    QList<DeliveryOutcome> outcomes;
    const auto record = [&](DeliveryOutcome o) { outcomes.append(o); };

    delivery.deliverToApp(SendDelivery::copy, field->pid, std::nullopt, record);
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::copied});

    delivery.deliverToApp(SendDelivery::paste, field->pid, std::nullopt, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2; }, kWait));
    EXPECT_EQ(outcomes.last(), DeliveryOutcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->said("text hello agent"); }, kWait));

    delivery.deliverToApp(SendDelivery::pasteAndSend, field->pid, std::nullopt, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 3; }, kWait));
    EXPECT_EQ(outcomes.last(), DeliveryOutcome::sent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->said("return hello agenthello agent"); }, kWait));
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
    delivery.deliverToApp(SendDelivery::pasteAndSend, target->pid, std::nullopt,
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
