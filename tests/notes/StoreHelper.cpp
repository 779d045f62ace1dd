// A second process for the store tests. "lock PATH" takes the writer's lock on PATH
// and holds it until standard input closes. "notes ROOT" opens the workspace at ROOT
// and adds and saves one note after the other for ever, printing the count of notes
// after each save that completed, so that a test can kill it at any moment.

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/testing/ManualClock.h"
#include "notes/WorkspaceStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 2;
    if (arguments.at(1) == QLatin1String("lock")) {
        const int fd = ::open(QFile::encodeName(arguments.at(2) + QStringLiteral(".lock")).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            return 1;
        std::printf("locked\n");
        std::fflush(stdout);
        char buffer[64];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        return 0;
    }
    if (arguments.at(1) == QLatin1String("notes")) {
        platform::QtTimerSource timers;
        WorkspaceStore store(arguments.at(2), timers, std::make_shared<platform::ManualClock>());
        if (store.loadError())
            return 1;
        std::printf("ready %lld\n", qlonglong(store.notes().size()));
        std::fflush(stdout);
        for (int i = 0;; ++i) {
            // A note large enough that a write takes a moment.
            const QString text = QStringLiteral("note %1 ").arg(i) + QString(2000, QLatin1Char('x'));
            store.addNote(text, std::nullopt, {}, NoteScope{}, QDateTime::currentDateTimeUtc());
            if (!store.flushNow())
                return 1;
            std::printf("saved %lld\n", qlonglong(store.notes().size()));
            std::fflush(stdout);
        }
    }
    return 2;
}
