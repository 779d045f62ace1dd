// One launch's claim, as a separate process: prints "running" and waits for one reopen
// request (then prints "reopened" and exits 0), or exits at once with the claim's code (after
// printing why, when it is refused).
// Arguments: the socket path, then optionally the data folder's lock.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (argc > 2)
        instance.setDataLockPath(QString::fromLocal8Bit(argv[2]));
    switch (instance.claim()) {
    case SingleInstance::Claim::AskedToReopen:
        return 0;
    case SingleInstance::Claim::HolderUnreachable:
        return 3;
    case SingleInstance::Claim::LockUnusable:
        std::puts(qUtf8Printable(instance.problem()));
        return 5;
    case SingleInstance::Claim::DataInUse:
        std::puts(qUtf8Printable(instance.problem()));
        return 6;
    case SingleInstance::Claim::Running:
        break;
    }
    std::puts("running");
    std::fflush(stdout);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &app, [] {
        std::puts("reopened");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(4); });
    return app.exec();
}
