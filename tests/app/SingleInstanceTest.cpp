#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(SingleInstanceTest, SecondLaunchAsksTheFirstToReopen)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/run/instance.sock");

    SingleInstance first(socket);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Running);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    SingleInstance second(socket);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::AskedToReopen);
    EXPECT_TRUE(reopened.wait(2000));
}

TEST(SingleInstanceTest, StaleSocketFromACrashedRunIsTakenOver)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/run/instance.sock");
    {
        SingleInstance crashed(socket);
        ASSERT_EQ(crashed.claim(), SingleInstance::Claim::Running);
    }
    // A socket file without a listener, as a crash leaves it: the next launch still starts.
    QFile(socket).open(QIODevice::WriteOnly);
    SingleInstance next(socket);
    EXPECT_EQ(next.claim(), SingleInstance::Claim::Running);
}

TEST(SingleInstanceTest, TwoLaunchesStartedTogetherLeaveOneRunning)
{
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir dir;
        const QString socket = dir.path() + QStringLiteral("/run/instance.sock");
        QProcess a;
        QProcess b;
        a.start(QStringLiteral(TV_SINGLE_INSTANCE_HELPER), {socket});
        b.start(QStringLiteral(TV_SINGLE_INSTANCE_HELPER), {socket});
        ASSERT_TRUE(a.waitForFinished(15000));
        ASSERT_TRUE(b.waitForFinished(15000));

        // Exactly one ran and heard the other's reopen; the other exited 0 after asking.
        const QByteArray outA = a.readAllStandardOutput();
        const QByteArray outB = b.readAllStandardOutput();
        EXPECT_EQ(a.exitCode(), 0) << round;
        EXPECT_EQ(b.exitCode(), 0) << round;
        EXPECT_EQ(int(outA.contains("running")) + int(outB.contains("running")), 1) << round;
        EXPECT_TRUE(outA.contains("reopened") || outB.contains("reopened")) << round;
    }
}

TEST(SingleInstanceTest, AHolderThatNeverAnswersIsReportedNotJoined)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Another process holds the lock but listens nowhere (flock locks belong to the open file,
    // so a separate open in this process stands for another launch).
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/instance.lock")).constData(),
                          O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    SingleInstance late(folder + QStringLiteral("/instance.sock"), 200);
    EXPECT_EQ(late.claim(), SingleInstance::Claim::HolderUnreachable);
    ::close(fd);
}

namespace {

// A client that connects to the socket and then says nothing. The server accepts from its
// event loop, so while the listen queue is full the connect is retried after running it.
int idleClient(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (errno != EAGAIN)
            break;
        QCoreApplication::processEvents();
    }
    ::close(fd);
    return -1;
}

// True once the server has closed its end of the client's connection.
bool isDropped(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1)
        return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

} // namespace

TEST(SingleInstanceTest, IdlePeersAreBoundedAndDroppedWhileAReopenStillGetsThrough)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/run/instance.sock");
    SingleInstance running(socket, SingleInstance::kReopenRetryMs, nullptr, 300);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::Running);
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);

    const int before = openDescriptors();
    std::vector<int> clients;
    for (int i = 0; i < 200; ++i) {
        const int fd = idleClient(socket);
        ASSERT_GE(fd, 0) << i;
        clients.push_back(fd);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The 200 client ends are ours; the server side holds no more than its cap.
    EXPECT_LE(running.peerCount(), SingleInstance::kMaxPeers);
    EXPECT_LE(openDescriptors() - before, 200 + SingleInstance::kMaxPeers + 4);

    // A real request among the idle peers is still heard.
    SingleInstance second(socket);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::AskedToReopen);
    EXPECT_TRUE(reopened.wait(2000));

    // The silent ones are dropped once their time is up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.peerCount() == 0; }, 3000));
    QCoreApplication::processEvents();
    int dropped = 0;
    for (const int fd : clients) {
        dropped += isDropped(fd) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(dropped, int(clients.size()));
}

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QString privateFolder(const QTemporaryDir& dir, const QString& name)
{
    const QString folder = dir.path() + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

} // namespace

// A lock file nobody can lock is said to be what it is, at once, naming the file; it is never
// taken for a running instance, and what it points to is left alone.
TEST(SingleInstanceTest, ALockFileThatCannotBeUsedIsReportedNotTakenForARunningInstance)
{
    struct Case {
        const char* name;
        std::function<void(const QString& lock, const QString& elsewhere)> plant;
        const char* said; // %1 is the lock
    };
    std::vector<Case> cases = {
        {"link to a file",
         [](const QString& lock, const QString& elsewhere) {
             QFile target(elsewhere);
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             target.write("kept");
             target.close();
             ASSERT_TRUE(QFile::link(elsewhere, lock));
         },
         "A symbolic link stands where Tallyvane's lock file goes: %1. Remove that link, then start Tallyvane again."},
        {"dangling link", [](const QString& lock, const QString& elsewhere) { ASSERT_TRUE(QFile::link(elsewhere, lock)); },
         "A symbolic link stands where Tallyvane's lock file goes: %1. Remove that link, then start Tallyvane again."},
        {"folder", [](const QString& lock, const QString&) { ASSERT_TRUE(QDir().mkdir(lock)); },
         "A folder stands where Tallyvane's lock file goes: %1. Move that folder away, then start Tallyvane again."},
        {"fifo", [](const QString& lock, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0); },
         "Something other than a file stands where Tallyvane's lock file goes: %1. Move it away, then start Tallyvane "
         "again."},
    };
    // Only root can give a file to another user; as root this is the file a run under sudo leaves.
    if (::geteuid() == 0)
        cases.push_back({"another user's file",
                         [](const QString& lock, const QString&) {
                             const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
                             ASSERT_GE(fd, 0);
                             ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
                             ::close(fd);
                         },
                         "Tallyvane's lock file %1 belongs to another user. Remove that file, then start Tallyvane again."});
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString folder = privateFolder(dir, QStringLiteral("run"));
        const QString lock = folder + QStringLiteral("/instance.lock");
        const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
        c.plant(lock, elsewhere);

        QElapsedTimer timer;
        timer.start();
        SingleInstance late(folder + QStringLiteral("/instance.sock"));
        EXPECT_EQ(late.claim(), SingleInstance::Claim::LockUnusable) << c.name;
        // No waiting out the retries meant for a holder that is still starting.
        EXPECT_LT(timer.elapsed(), SingleInstance::kReopenRetryMs / 2) << c.name;
        EXPECT_EQ(late.problem(), QString::fromUtf8(c.said).arg(lock)) << c.name;
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/instance.sock"))) << c.name;
        if (QFileInfo(elsewhere).isFile()) {
            QFile target(elsewhere);
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            EXPECT_EQ(target.readAll(), "kept") << c.name;
        } else {
            EXPECT_FALSE(QFileInfo::exists(elsewhere)) << c.name;
        }
    }
}

TEST(SingleInstanceTest, ARunningInstanceStillAnswersWhenItsLockFileWasReplaced)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/run/instance.sock");
    SingleInstance first(socket);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Running);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    const QString lock = dir.path() + QStringLiteral("/run/instance.lock");
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/nowhere"), lock));

    SingleInstance second(socket);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::AskedToReopen);
    EXPECT_TRUE(reopened.wait(2000));
}

// The runtime folder replaced by a link to a shared folder: the launch runs alone and the
// shared folder keeps its mode.
TEST(SingleInstanceTest, ALinkInPlaceOfTheRuntimeFolderIsNeitherFollowedNorChanged)
{
    QTemporaryDir dir;
    const QString shared = dir.path() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    const QString folder = dir.path() + QStringLiteral("/run");
    ASSERT_TRUE(QFile::link(shared, folder));

    for (int round = 0; round < 3; ++round) {
        SingleInstance launch(folder + QStringLiteral("/instance.sock"));
        EXPECT_EQ(launch.claim(), SingleInstance::Claim::Running) << round;
        EXPECT_EQ(modeOf(shared), mode_t(02775)) << round;
        EXPECT_TRUE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty()) << round;
    }
}

// Two sessions of the same user (each its own runtime folder) on the same data folder: the
// second launch is refused with a sentence naming the folder, whichever order they start in,
// and the data is free again once the first has gone.
TEST(SingleInstanceTest, ASecondSessionOnTheSameDataIsRefused)
{
    QTemporaryDir dir;
    const QString data = privateFolder(dir, QStringLiteral("data"));
    const QString dataLock = data + QStringLiteral("/instance.lock");
    for (int round = 0; round < 3; ++round) {
        const QString runA = privateFolder(dir, QStringLiteral("runA%1").arg(round));
        const QString runB = privateFolder(dir, QStringLiteral("runB%1").arg(round));
        {
            SingleInstance first(runA + QStringLiteral("/instance.sock"));
            first.setDataLockPath(dataLock);
            ASSERT_EQ(first.claim(), SingleInstance::Claim::Running) << round;

            SingleInstance second(runB + QStringLiteral("/instance.sock"));
            second.setDataLockPath(dataLock);
            EXPECT_EQ(second.claim(), SingleInstance::Claim::DataInUse) << round;
            EXPECT_TRUE(second.problem().contains(data)) << second.problem().toStdString();
            EXPECT_TRUE(second.problem().contains(QStringLiteral("another session"))) << round;
            // It gave its own runtime lock back: a later launch in its session is not told
            // that a holder never answers.
            SingleInstance third(runB + QStringLiteral("/instance.sock"));
            third.setDataLockPath(dataLock);
            EXPECT_EQ(third.claim(), SingleInstance::Claim::DataInUse) << round;
        }
        SingleInstance after(runB + QStringLiteral("/instance.sock"));
        after.setDataLockPath(dataLock);
        EXPECT_EQ(after.claim(), SingleInstance::Claim::Running) << round;
    }
}

TEST(SingleInstanceTest, TwoSessionsStartedTogetherOnTheSameDataLeaveOneRunning)
{
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir dir;
        const QString dataLock = privateFolder(dir, QStringLiteral("data")) + QStringLiteral("/instance.lock");
        QProcess a;
        QProcess b;
        a.start(QStringLiteral(TV_SINGLE_INSTANCE_HELPER),
                {dir.path() + QStringLiteral("/runA/instance.sock"), dataLock});
        b.start(QStringLiteral(TV_SINGLE_INSTANCE_HELPER),
                {dir.path() + QStringLiteral("/runB/instance.sock"), dataLock});
        // The one refused exits 6 at once; the one running is then ended by the test.
        QProcess* refused = nullptr;
        QProcess* running = nullptr;
        const QDeadlineTimer deadline(15000);
        while (!refused && !deadline.hasExpired()) {
            for (QProcess* p : {&a, &b})
                if (p->state() == QProcess::NotRunning || p->waitForFinished(50))
                    refused = p;
        }
        ASSERT_NE(refused, nullptr) << round;
        running = refused == &a ? &b : &a;
        EXPECT_EQ(refused->exitCode(), 6) << round;
        EXPECT_TRUE(refused->readAllStandardOutput().contains("another session")) << round;
        QByteArray out = running->readAllStandardOutput();
        while (!out.contains("running") && !deadline.hasExpired() && running->state() != QProcess::NotRunning) {
            running->waitForReadyRead(200);
            out += running->readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains("running")) << round;
        running->kill();
        running->waitForFinished(10000);
    }
}

// The data folder's lock that nobody can take: nothing would keep two sessions apart, so every
// launch on that data is refused, the first as well as the later ones, with the sentence an
// unusable runtime lock gives, and what the link points to is left alone.
TEST(SingleInstanceTest, AnUnusableDataLockRefusesEverySessionOnThatData)
{
    struct Case {
        const char* name;
        std::function<void(const QString& lock, const QString& elsewhere)> plant;
        const char* said; // %1 is the lock
    };
    const Case cases[] = {
        {"folder", [](const QString& lock, const QString&) { ASSERT_TRUE(QDir().mkdir(lock)); },
         "A folder stands where Tallyvane's lock file goes: %1. Move that folder away, then start Tallyvane again."},
        {"link to a file",
         [](const QString& lock, const QString& elsewhere) {
             QFile target(elsewhere);
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             target.write("kept");
             target.close();
             ASSERT_TRUE(QFile::link(elsewhere, lock));
         },
         "A symbolic link stands where Tallyvane's lock file goes: %1. Remove that link, then start Tallyvane again."},
        {"dangling link", [](const QString& lock, const QString& elsewhere) { ASSERT_TRUE(QFile::link(elsewhere, lock)); },
         "A symbolic link stands where Tallyvane's lock file goes: %1. Remove that link, then start Tallyvane again."},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString dataLock = privateFolder(dir, QStringLiteral("data")) + QStringLiteral("/instance.lock");
        const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
        c.plant(dataLock, elsewhere);
        // Two sessions, then the first again: its runtime lock was given back.
        for (const char* session : {"runA", "runB", "runA"}) {
            const QString run = privateFolder(dir, QString::fromLatin1(session));
            SingleInstance launch(run + QStringLiteral("/instance.sock"));
            launch.setDataLockPath(dataLock);
            EXPECT_EQ(launch.claim(), SingleInstance::Claim::LockUnusable) << c.name << " " << session;
            EXPECT_EQ(launch.problem(), QString::fromUtf8(c.said).arg(dataLock)) << c.name << " " << session;
            EXPECT_FALSE(QFileInfo::exists(run + QStringLiteral("/instance.sock"))) << c.name << " " << session;
        }
        if (QFileInfo(elsewhere).isFile()) {
            QFile target(elsewhere);
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            EXPECT_EQ(target.readAll(), "kept") << c.name;
        } else {
            EXPECT_FALSE(QFileInfo::exists(elsewhere)) << c.name;
        }
    }
}

// A data folder kept elsewhere behind a link is locked like any other: one session runs, the
// next is told another session uses it.
TEST(SingleInstanceTest, ADataFolderBehindALinkIsStillLocked)
{
    QTemporaryDir dir;
    const QString real = privateFolder(dir, QStringLiteral("real"));
    const QString data = dir.path() + QStringLiteral("/data");
    ASSERT_TRUE(QFile::link(real, data));
    SingleInstance first(privateFolder(dir, QStringLiteral("runA")) + QStringLiteral("/instance.sock"));
    first.setDataLockPath(data + QStringLiteral("/instance.lock"));
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Running);
    SingleInstance second(privateFolder(dir, QStringLiteral("runB")) + QStringLiteral("/instance.sock"));
    second.setDataLockPath(data + QStringLiteral("/instance.lock"));
    EXPECT_EQ(second.claim(), SingleInstance::Claim::DataInUse);
    EXPECT_TRUE(QFileInfo(real + QStringLiteral("/instance.lock")).isFile());
}

namespace {

// Runs the helper with `home` read-only: as root (whom permissions do not stop) under a
// read-only bind mount in a mount namespace of its own, otherwise with the folder's write
// permission taken away from it and every folder below it.
QStringList readOnlyLaunch(const QString& home, const QStringList& helperArguments)
{
    if (::geteuid() != 0) {
        QDirIterator folders(home, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (folders.hasNext())
            QFile::setPermissions(folders.next(), QFile::ReadOwner | QFile::ExeOwner);
        QFile::setPermissions(home, QFile::ReadOwner | QFile::ExeOwner);
        return QStringList{QStringLiteral(TV_SINGLE_INSTANCE_HELPER)} + helperArguments;
    }
    return QStringList{QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                       QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("mount -o bind,ro \"$0\" \"$0\" && exec \"$@\""), home,
                       QStringLiteral(TV_SINGLE_INSTANCE_HELPER)} +
           helperArguments;
}

} // namespace

// A read-only home: the data folder cannot be made, or holds no lock file and none can be
// made, or something stands in the lock's place that cannot be moved away there. Two sessions
// are both refused, each told which folder must be writable and what to do.
TEST(SingleInstanceTest, AReadOnlyHomeRefusesEverySession)
{
    // As root the home is a read-only mount; otherwise it is only closed to us.
    const QString reason = ::geteuid() == 0 ? QStringLiteral("it is on a read-only file system")
                                            : QStringLiteral("it is not writable for you");
    struct Case {
        const char* name;
        bool dataFolderExists;
        std::function<void(const QString& lock)> plant;
        const char* said; // %1 the lock, %2 the folder that must be writable, %3 why it is not
    };
    const Case cases[] = {
        {"no data folder", false, [](const QString&) {},
         "Tallyvane cannot create its lock file %1: the folder %2 must be writable (%3). Make it writable, then "
         "start Tallyvane again."},
        {"no lock file", true, [](const QString&) {},
         "Tallyvane cannot create its lock file %1: the folder %2 must be writable (%3). Make it writable, then "
         "start Tallyvane again."},
        {"folder in the lock's place", true, [](const QString& lock) { ASSERT_TRUE(QDir().mkdir(lock)); },
         "A folder stands where Tallyvane's lock file goes: %1. Make the folder %2 writable (%3), move that folder "
         "away, then start Tallyvane again."},
        {"link in the lock's place", true,
         [](const QString& lock) { ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"), lock)); },
         "A symbolic link stands where Tallyvane's lock file goes: %1. Make the folder %2 writable (%3), remove that "
         "link, then start Tallyvane again."},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/home");
        const QString data = home + QStringLiteral("/.local/share/com.orvale.tallyvane");
        ASSERT_TRUE(QDir().mkpath(c.dataFolderExists ? data : home));
        const QString dataLock = data + QStringLiteral("/instance.lock");
        c.plant(dataLock);
        const QString folder = c.dataFolderExists ? data : home;
        const QFileInfo before(dataLock);
        for (const char* session : {"runA", "runB"}) {
            const QString run = privateFolder(dir, QString::fromLatin1(session));
            const QStringList command = readOnlyLaunch(home, {run + QStringLiteral("/instance.sock"), dataLock});
            QProcess launch;
            launch.start(command.first(), command.mid(1));
            ASSERT_TRUE(launch.waitForFinished(15000)) << c.name << " " << session;
            const QString said = QString::fromUtf8(launch.readAllStandardOutput()).trimmed();
            EXPECT_EQ(launch.exitCode(), 5) << c.name << " " << session << " " << said.toStdString()
                                            << launch.readAllStandardError().constData();
            EXPECT_EQ(said, QString::fromUtf8(c.said).arg(dataLock, folder, reason)) << c.name << " " << session;
            EXPECT_FALSE(QFileInfo::exists(run + QStringLiteral("/instance.sock"))) << c.name << " " << session;
        }
        // What stood there is still there, and nothing was made in its place.
        EXPECT_EQ(QFileInfo(dataLock).isDir(), before.isDir()) << c.name;
        EXPECT_EQ(QFileInfo(dataLock).isSymLink(), before.isSymLink()) << c.name;
        EXPECT_EQ(QFileInfo(dataLock).isFile(), false) << c.name;
        QDirIterator folders(home, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (folders.hasNext())
            QFile::setPermissions(folders.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}
