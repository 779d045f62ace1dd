#pragma once

// Real applications on the private display (Xvfb with openbox) for the capture and
// delivery tests: started by the test, found by their window, brought forward, ended with
// the test.

#include "input/AccessibilityPermission.h"
#include "capture/CaptureController.h"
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
#include "platform/testing/RecordingSounds.h"
#include "platform/x11/X11Facilities.h"
#include "notes/WorkspaceStore.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

using capture::CaptureController;
using Failure = CaptureController::Failure;

namespace x11test {

constexpr int kWait = 15000;
// A program's first window: a terminal that draws with OpenGL starts slowly on a busy machine.
constexpr int kStartWait = 30000;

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
    // Whether the text field's last word on the keyboard is that its window has it.
    bool fieldHasTheKeyboard() const
    {
        const QByteArray lines = '\n' + out;
        const qsizetype active = lines.lastIndexOf("\nactive\n");
        return active >= 0 && active > lines.lastIndexOf("\ninactive\n");
    }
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

    // besides: windows there before, which are not the new one (another window of the same
    // program).
    std::unique_ptr<App> start(const QString& program, const QStringList& arguments, const QString& appID = {},
                               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                               const QList<std::uint32_t>& besides = {})
    {
        auto app = std::make_unique<App>();
        app->process.setProcessEnvironment(environment);
        App* raw = app.get();
        QObject::connect(&app->process, &QProcess::readyReadStandardOutput,
                         [raw] { raw->out += raw->process.readAllStandardOutput(); });
        app->process.start(program, arguments);
        EXPECT_TRUE(app->process.waitForStarted(kWait));
        app->pid = qint32(app->process.processId());
        const bool shown = QTest::qWaitFor([&] {
            for (const platform::WindowInfo& w : desktops.windows->windows())
                if ((w.ownerPID == app->pid || (!appID.isEmpty() && w.appID == appID && w.number != 0))
                    && !besides.contains(w.number))
                    app->window = w.number;
            return app->window != 0;
        }, kStartWait);
        EXPECT_TRUE(shown) << program.toStdString();
        return app;
    }

    std::unique_ptr<App> textField(const QStringList& arguments = {},
                                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        auto app = start(QStringLiteral(TV_TEXT_FIELD_HELPER), arguments, {}, environment);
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
        // The window manager may have given a new window the keyboard already, and tells the
        // root window a moment after the field hears of it: what counts is the state both
        // report, not whether a report came after the request.
        desktops.windows->activate(app.window);
        return QTest::qWaitFor([&] {
            return isActive() && (!untilTheFieldKnows || !app.reportsActivation || app.fieldHasTheKeyboard());
        }, kStartWait);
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
        reader = std::make_unique<capture::PrimarySelectionReader>(*front, *selection);
        auto controller = std::make_unique<CaptureController>(CaptureController::Services{
            *store, permission, *reader, *fallback, sounds, clock,
            [this] { return CaptureController::frontmostApp(*front); }, {}});
        controller->onCaptured = [this](const Note& note) { captured.append(note); };
        controller->onFailed = [this](Failure failure) { failures.append(failure); };
        return controller;
    }

    bool finished() { return QTest::qWaitFor([&] { return !captured.isEmpty() || !failures.isEmpty(); }, kWait); }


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
    input::AccessibilityPermission permission{[] { return true; }};
    std::unique_ptr<WorkspaceStore> store;
    std::unique_ptr<input::ClipboardFallback> fallback;
    std::unique_ptr<capture::PrimarySelectionReader> reader;
    QList<Note> captured;
    QList<Failure> failures;
};

} // namespace x11test
