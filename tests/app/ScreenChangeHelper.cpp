// The composed app on the display in DISPLAY, driven line by line from stdin by a test that
// changes that display's screen (RandR) and measures the windows from outside:
//   show settings|tour|whatsnew WxH   once the app sees a WxH screen, shows that window and
//                                      prints "shown <X window id>"
//   hide                               closes every window, prints "hidden"
// Anything that fails prints "failed <why>". The first argument is the home to run in.
#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/SettingsWiring.h"

#include "core/Preferences.h"
#include "core/UserDefaults.h"
#include "platform/testing/TestServices.h"
#include "settings/SettingsWindowController.h"
#include "settings/Updater.h"
#include "settings/WelcomeWindow.h"
#include "settings/WhatsNewWindow.h"
#include "ui/ApplicationLook.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString& line)
{
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

bool waitFor(const std::function<bool()>& state)
{
    return QTest::qWaitFor(state, 30000);
}

// Shown, drawn and placed by the window manager.
bool onScreen(QWidget* window)
{
    return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The app keeps running with no window open, as the real one does.
    QApplication::setQuitOnLastWindowClosed(false);
    Palette::installApplicationLook();
    if (argc < 2)
        return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<QSettings> defaults = openUserDefaults(home + QStringLiteral("/defaults.json"));
    defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
    defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
    platform::TestServices services;
    AppDelegate delegate(testAppEnvironment(services, home, defaults.get()));
    delegate.applicationDidFinishLaunching();
    SettingsWiring* wiring = delegate.settingsWiring();
    if (!wiring)
        return 3;

    // Closing What's New may go on to another window: whatever is open is closed until nothing is.
    const auto hideAll = [&] {
        const auto open = [](QWidget* window) { return window && window->isVisible(); };
        return waitFor([&] {
            if (wiring->whatsNew().window())
                wiring->whatsNew().close();
            for (QWidget* window : {wiring->settings().window(), wiring->welcome().window()})
                if (open(window))
                    window->close();
            QCoreApplication::processEvents();
            return !open(wiring->settings().window()) && !open(wiring->welcome().window())
                   && !wiring->whatsNew().window();
        });
    };

    const auto show = [&](const QString& what, const QSize& screen) {
        // The app has taken in the screen's change, as it has long before a person reopens.
        if (!waitFor([&] { return QGuiApplication::primaryScreen()->geometry().size() == screen; }))
            return say(QStringLiteral("failed the app still sees a screen of %1x%2")
                           .arg(QGuiApplication::primaryScreen()->geometry().width())
                           .arg(QGuiApplication::primaryScreen()->geometry().height()));
        QWidget* window = nullptr;
        if (what == QLatin1String("settings")) {
            delegate.showSettings();
            window = wiring->settings().window();
        } else if (what == QLatin1String("tour")) {
            delegate.showWelcome();
            window = wiring->welcome().window();
        } else if (what == QLatin1String("whatsnew")) {
            delegate.preferences()->setLastSeenVersion(QStringLiteral("0.0.1"));
            if (!wiring->whatsNew().show())
                return say(QStringLiteral("failed no release note to show"));
            window = wiring->whatsNew().window();
        }
        if (!waitFor([&] { return onScreen(window); }))
            return say(QStringLiteral("failed %1 never showed").arg(what));
        say(QStringLiteral("shown %1").arg(window->winId()));
    };

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 3 && words[0] == QLatin1String("show")) {
            const QStringList size = words[2].split(QLatin1Char('x'));
            show(words[1], QSize(size.value(0).toInt(), size.value(1).toInt()));
        } else if (words.value(0) == QLatin1String("hide")) {
            say(hideAll() ? QStringLiteral("hidden") : QStringLiteral("failed a window stayed open"));
        } else {
            say(QStringLiteral("failed unknown command %1").arg(QString::fromStdString(line)));
        }
    });
    const int status = app.exec();
    delegate.applicationWillTerminate();
    return status;
}
