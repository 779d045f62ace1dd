#include "app/AppDelegate.h"
#include "app/AppMain.h"
#include "app/AppMemory.h"
#include "app/SingleInstance.h"
#include "core/Log.h"
#include "platform/LauncherEntry.h"
#include "platform/Logging.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "ui/ApplicationLook.h"

#include <QApplication>
#include <QMessageBox>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace {

// How long the quit waits for reads still running on the thread pool (another tool's file or
// database, a keychain answer). A read that cannot finish must not keep the app alive.
constexpr int backgroundReadGraceMs = 3000;

} // namespace

int tallyvaneRunApp(int argc, char** argv)
{
    appmemory::limitArenas();
    platform::installLogging();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyvane"));
    QApplication::setOrganizationDomain(QStringLiteral("orvale.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.orvale.tallyvane"));
    // The app keeps running with no window open; it ends only when the user quits.
    QApplication::setQuitOnLastWindowClosed(false);
    // One palette and style for every window, whatever the desktop's theme.
    Palette::installApplicationLook();

    SingleInstance instance(SingleInstance::defaultSocketPath());
    instance.setDataLockPath(platform::dataPath(QStringLiteral("instance.lock")));
    switch (instance.claim()) {
    case SingleInstance::Claim::Running:
        break;
    case SingleInstance::Claim::AskedToReopen:
        return 0;
    case SingleInstance::Claim::HolderUnreachable:
        return 1;
    case SingleInstance::Claim::LockUnusable:
    case SingleInstance::Claim::DataInUse:
        // Said where a terminal shows it and where a launch from the desktop shows it.
        std::fprintf(stderr, "tallyvane: %s\n", qUtf8Printable(instance.problem()));
        std::fflush(stderr);
        QMessageBox::critical(nullptr, QStringLiteral("Tallyvane"), instance.problem());
        return 1;
    }

    // A build run from source is in no package: its entry in the applications menu (the way
    // back once the settings window and the tray icon are hidden) is written at each launch.
    if (const std::optional<QString> failure =
            platform::LauncherEntry(QCoreApplication::applicationFilePath()).refresh())
        qCWarning(Log::app).noquote() << "launcher entry not written:" << *failure;

    // The one place that picks the real platform facilities; everything else is handed them.
    AppEnvironment environment;
    environment.services = platform::makeLinuxServices();
    AppDelegate delegate(std::move(environment));
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::handleReopen);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);

    delegate.applicationDidFinishLaunching();
    const int status = app.exec();
    // Reads still running on the thread pool may use the services the delegate owns (the
    // clock, the keychain): they end before the delegate, and those services, are destroyed.
    // Everything worth keeping was saved when the event loop ended; a read still running after
    // the grace period is left behind: the process ends without destroying what it may use.
    if (!QThreadPool::globalInstance()->waitForDone(backgroundReadGraceMs)) {
        qCWarning(Log::app, "background reads still running after %d ms; quitting without them",
                  backgroundReadGraceMs);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
