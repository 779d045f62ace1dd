#include "app/AppDelegate.h"
#include "ledger/LedgerScanCommand.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv)
{
    // The headless worker must run before any Qt application object exists.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ledger-scan") == 0)
            return runLedgerScanCommand(argc, argv);
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    return app.exec();
}
