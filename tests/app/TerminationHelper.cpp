// The application as main() builds it, with test doubles for everything but the signal
// handling: types a note and a draft that only a flush can write (their saves wait on hand-fired
// timers), prints "ready", then runs until a signal ends it. HOME and the XDG folders come
// from the parent.
#include "app/AppDelegate.h"
#include "app/WorkspaceWiring.h"
#include "platform/Logging.h"
#include "platform/TerminationRequests.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "notes/DraftStore.h"
#include "notes/WorkspaceStore.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    platform::installLogging(platform::LogTarget::Stderr);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    platform::TestServices doubles;
    AppEnvironment environment;
    environment.services = doubles.services();
    environment.services.termination = std::make_shared<platform::LinuxTerminationRequests>();
    environment.variables = QProcessEnvironment();
    environment.home = QDir::homePath();
    const std::unique_ptr<QSettings> defaults =
        openUserDefaults(QDir::homePath() + QStringLiteral("/defaults.json"));
    environment.defaults = defaults.get();
    environment.ledgerPath = QDir::homePath() + QStringLiteral("/Ledger/ledger.json");

    AppDelegate delegate(std::move(environment));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();

    delegate.workspace()->store().addNote(QStringLiteral("typed before the signal"), std::nullopt, {}, NoteScope{},
                                          doubles.clock->now());
    delegate.workspace()->draft().setText(QStringLiteral("half-written draft"));
    if (!delegate.workspace()->store().dirty() || !delegate.workspace()->draft().dirty())
        return 5;

    std::puts("ready");
    std::fflush(stdout);
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(4); });
    return app.exec();
}
