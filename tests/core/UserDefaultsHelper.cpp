// The preferences over one defaults file, in a process of its own (run under another user by
// the tests that need a file it cannot write): three rounds of changes, each followed by
// "problem: <the General page's text>", then, after a line on stdin, one more round.
#include "core/Preferences.h"
#include "core/UserDefaults.h"
#include "platform/testing/FakeAutostart.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void report(const QSettings& defaults, int announced)
{
    std::printf("problem: %s\nannounced: %d\n", qUtf8Printable(userDefaultsProblem(defaults)), announced);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const std::unique_ptr<QSettings> defaults = openUserDefaults(QString::fromLocal8Bit(argv[1]));
    platform::FakeAutostart autostart;
    Preferences preferences(*defaults, autostart);
    int announced = 0;
    QObject::connect(&preferences, &Preferences::storeProblemChanged, [&] { ++announced; });
    const QStringList sounds = {QStringLiteral("tink"), QStringLiteral("morse"), QStringLiteral("bottle")};
    for (const QString& sound : sounds) {
        preferences.setCaptureSound(sound);
        QCoreApplication::processEvents();
        report(*defaults, announced);
    }
    std::string line;
    std::getline(std::cin, line);
    preferences.setNotchEdge(QStringLiteral("left"));
    QCoreApplication::processEvents();
    report(*defaults, announced);
    return 0;
}
