#include "core/UserDefaults.h"

#include "platform/Paths.h"
#include "platform/Logging.h"
#include "support/HostileFiles.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QVariantMap sampleValues()
{
    QVariantMap nested{{QStringLiteral("count"), qint64(3)}, {QStringLiteral("$t"), QStringLiteral("not a tag")}};
    return {
        {QStringLiteral("flag.on"), true},
        {QStringLiteral("flag.off"), false},
        {QStringLiteral("small"), 42},
        {QStringLiteral("big"), qint64(9'007'199'254'740'993)},   // 2^53 + 1
        {QStringLiteral("negative"), qint64(-9'007'199'254'740'993)},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("text"), QStringLiteral("héllo \"quoted\"")},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), 1, true}},
        {QStringLiteral("strings"), QStringList{QStringLiteral("x"), QStringLiteral("y")}},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("inner"), QStringLiteral("v")}, {QStringLiteral("nested"), nested}}},
        {QStringLiteral("tagged.map"), nested},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff binary", 11)},
        {QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC)},
        {QStringLiteral("workspace.sendDelivery"), QStringLiteral("paste")},
    };
}

void expectSame(const QVariant& expected, const QVariant& actual, const QString& key)
{
    SCOPED_TRACE(key.toStdString());
    switch (expected.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        EXPECT_TRUE(actual.typeId() == QMetaType::LongLong || actual.typeId() == QMetaType::Int);
        EXPECT_EQ(actual.toLongLong(), expected.toLongLong());
        break;
    case QMetaType::QStringList:
        EXPECT_EQ(actual.toStringList(), expected.toStringList());
        break;
    default:
        EXPECT_EQ(actual.typeId(), expected.typeId());
        EXPECT_EQ(actual, expected);
    }
}

} // namespace

TEST(UserDefaultsTest, EveryTypeRoundTripsThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QVariantMap values = sampleValues();
    {
        auto defaults = openUserDefaults(path);
        for (auto it = values.begin(); it != values.end(); ++it)
            defaults->setValue(it.key(), it.value());
        defaults->sync();
        EXPECT_EQ(defaults->status(), QSettings::NoError);
    }
    auto reopened = openUserDefaults(path);
    EXPECT_EQ(reopened->allKeys().size(), values.size());
    for (auto it = values.begin(); it != values.end(); ++it)
        expectSame(it.value(), reopened->value(it.key()), it.key());
    EXPECT_TRUE(reopened->contains(QStringLiteral("workspace.sendDelivery")));
    EXPECT_TRUE(reopened->childGroups().isEmpty());
}

TEST(UserDefaultsTest, CodecKeepsEveryTypeExactly)
{
    QSettings::SettingsMap written;
    const QVariantMap values = sampleValues();
    for (auto it = values.begin(); it != values.end(); ++it)
        written.insert(it.key(), it.value());
    const QByteArray json = writeUserDefaults(written);
    EXPECT_TRUE(json.contains("9007199254740993"));
    QSettings::SettingsMap read;
    ASSERT_TRUE(readUserDefaults(json, read));
    EXPECT_EQ(read.size(), values.size());
    for (auto it = values.begin(); it != values.end(); ++it)
        expectSame(it.value(), read.value(it.key()), it.key());
    EXPECT_EQ(read.value(QStringLiteral("tagged.map")).toMap().value(QStringLiteral("$t")), QStringLiteral("not a tag"));
}

TEST(UserDefaultsTest, FileIsPrivateAndRemovalsAreWritten)
{
    TempHome home;
    {
        auto defaults = openUserDefaults();
        defaults->setValue(QStringLiteral("a"), 1);
        defaults->setValue(QStringLiteral("b"), 2);
        defaults->sync();
        defaults->remove(QStringLiteral("a"));
    }
    const QString file = home.path() + QStringLiteral("/.config/com.orvale.tallyvane/defaults.json");
    ASSERT_EQ(platform::userDefaultsFile(), file);
    ASSERT_TRUE(QFileInfo::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto reopened = openUserDefaults();
    EXPECT_EQ(reopened->allKeys(), QStringList{QStringLiteral("b")});
}

TEST(UserDefaultsTest, UnreadableFileIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QByteArray broken = "{ \"half\": tr";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    platform::TestLogSink log;
    for (int pass = 0; pass < 2; ++pass) {
        auto defaults = openUserDefaults(path);
        if (pass == 0) {
            EXPECT_EQ(defaults->status(), QSettings::FormatError);
        }
        // The person is told, with the file's name and the way out; the log says it once.
        EXPECT_TRUE(userDefaultsProblem(*defaults).contains(path));
        EXPECT_TRUE(userDefaultsProblem(*defaults).contains(QStringLiteral("move or delete")));
        defaults->setValue(QStringLiteral("x"), 1);
        defaults->sync();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), broken);
    int logged = 0;
    for (const auto& line : log.lines())
        logged += line.message.contains(QStringLiteral("preferences file not read")) ? 1 : 0;
    EXPECT_EQ(logged, 1);

    // A good file has no problem to tell.
    auto fine = openUserDefaults(dir.filePath(QStringLiteral("fine.json")));
    EXPECT_TRUE(userDefaultsProblem(*fine).isEmpty());
}

TEST(UserDefaultsTest, AFifoOrAHugeFileNeverHoldsTheLaunchAndIsKept)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(hostile::makeFifo(fifo));
    QString problem;
    EXPECT_TRUE(hostile::finishesWithin(
        std::chrono::seconds(3),
        [&] {
            auto defaults = openUserDefaults(fifo);
            EXPECT_FALSE(defaults->value(QStringLiteral("x")).isValid());
            defaults->setValue(QStringLiteral("x"), 1);
            EXPECT_EQ(defaults->value(QStringLiteral("x")).toInt(), 1); // kept for this run
            defaults->sync();
            problem = userDefaultsProblem(*defaults);
        },
        fifo));
    EXPECT_FALSE(problem.isEmpty());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // Valid JSON one byte over the cap is not read at all, and not replaced.
    const QString huge = dir.filePath(QStringLiteral("huge.json"));
    QByteArray bytes(maxUserDefaultsSize + 1, ' ');
    bytes[0] = '{';
    bytes[bytes.size() - 1] = '}';
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    {
        auto defaults = openUserDefaults(huge);
        EXPECT_FALSE(userDefaultsProblem(*defaults).isEmpty());
        defaults->setValue(QStringLiteral("x"), 1);
        defaults->sync();
    }
    EXPECT_EQ(QFileInfo(huge).size(), bytes.size());
}

TEST(UserDefaultsTest, AreNeverWrittenThroughALink)
{
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.json"));
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"theirs\": true}");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(QFile::link(elsewhere, path));
    {
        auto defaults = openUserDefaults(path);
        EXPECT_FALSE(userDefaultsProblem(*defaults).isEmpty());
        defaults->setValue(QStringLiteral("x"), 1);
        defaults->sync();
    }
    QFile file(elsewhere);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"theirs\": true}"));
    EXPECT_TRUE(file.permissions() & QFileDevice::ReadOther);
    EXPECT_TRUE(QFileInfo(path).isSymLink());

    // A link put in place of a file that read well is not written through either.
    const QString good = dir.filePath(QStringLiteral("good.json"));
    auto defaults = openUserDefaults(good);
    defaults->setValue(QStringLiteral("a"), 1);
    defaults->sync();
    ASSERT_TRUE(QFile::remove(good));
    ASSERT_TRUE(QFile::link(elsewhere, good));
    defaults->setValue(QStringLiteral("a"), 2);
    defaults->sync();
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(file.readAll(), QByteArray("{\"theirs\": true}"));
}

TEST(UserDefaultsTest, CodecReadsPlainJsonAndRejectsNonObjects)
{
    QSettings::SettingsMap map;
    ASSERT_TRUE(readUserDefaults(R"({"n": 5, "d": 1.5, "s": "x", "z": null})", map));
    EXPECT_EQ(map.value(QStringLiteral("n")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value(QStringLiteral("d")).toDouble(), 1.5);
    EXPECT_FALSE(map.value(QStringLiteral("z")).isValid());
    QSettings::SettingsMap other;
    EXPECT_FALSE(readUserDefaults("[1, 2]", other));
    EXPECT_TRUE(readUserDefaults("", other));
}

namespace {

// Reads the child's stdout until it has printed count "problem:" lines (or ten seconds pass).
QList<QByteArray> problemLines(QProcess& child, QByteArray& out, int count)
{
    const QDeadlineTimer deadline(10000);
    while (out.count("problem:") < count && !deadline.hasExpired() && child.state() != QProcess::NotRunning)
        if (child.waitForReadyRead(200))
            out += child.readAllStandardOutput();
    out += child.readAllStandardOutput();
    return out.split('\n');
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The file as a run under sudo leaves it: it belongs to root. The preferences run as another
// user (nobody, when the tests run as root) or, for an ordinary user, the file is read-only.
TEST(UserDefaultsTest, AFileThatCannotBeWrittenIsReportedOnceKeptAsItIsAndSavedOnceItCanBe)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/defaults.json");
    const QByteArray before = "{\n    \"capture.sound\": \"pop\",\n    \"hasLaunchedBefore\": true\n}\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    const QByteArray native = QFile::encodeName(path);
    const bool root = ::geteuid() == 0;
    QString program = QStringLiteral(TV_USER_DEFAULTS_HELPER);
    QStringList arguments{path};
    if (root) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(native.constData(), 0644), 0);
        arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), program} + arguments;
        program = QStringLiteral("setpriv");
    } else {
        ASSERT_EQ(::chmod(native.constData(), 0444), 0);
    }

    QProcess child;
    child.start(program, arguments);
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    QList<QByteArray> lines = problemLines(child, out, 3);
    int rounds = 0;
    for (const QByteArray& line : lines) {
        if (!line.startsWith("problem:"))
            continue;
        ++rounds;
        EXPECT_TRUE(line.contains(native)) << line.constData();
        EXPECT_TRUE(line.contains("could not save")) << line.constData();
    }
    EXPECT_EQ(rounds, 3) << out.constData();
    EXPECT_EQ(out.count("announced: 1"), 3) << out.constData();
    EXPECT_EQ(contentsOf(path), before);

    // The owner is put right: the next change is saved and the problem goes.
    if (root)
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
    else
        ASSERT_EQ(::chmod(native.constData(), 0600), 0);
    child.write("\n");
    lines = problemLines(child, out, 4);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(out.contains("problem: \nannounced: 2")) << out.constData();
    const QByteArray after = contentsOf(path);
    EXPECT_TRUE(after.contains("\"notchEdge\": \"left\"")) << after.constData();
    EXPECT_TRUE(after.contains("\"capture.sound\": \"bottle\"")) << after.constData();
    const QByteArray errors = child.readAllStandardError();
    EXPECT_EQ(errors.count("preferences file not saved"), 1) << errors.constData();
}

// Whoever changes a value (the settings tab, a shortcut, the archive of readings), the save
// QSettings then makes on its own is checked and a failure announced.
TEST(UserDefaultsTest, EverySaveIsCheckedWhoeverMadeTheChange)
{
    QTemporaryDir dir;
    // No temporary file can be made beside a name this long, for any user, root included.
    const QString path = dir.filePath(QString(245, QLatin1Char('d')) + QStringLiteral(".json"));
    const QByteArray before = "{\n    \"settingsTab\": \"usage\"\n}\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    const std::unique_ptr<QSettings> defaults = openUserDefaults(path);
    auto* checked = qobject_cast<UserDefaultsSettings*>(defaults.get());
    ASSERT_NE(checked, nullptr);
    QSignalSpy announced(checked, &UserDefaultsSettings::problemChanged);
    for (int round = 0; round < 3; ++round) {
        defaults->setValue(QStringLiteral("settingsTab"), QStringLiteral("tab %1").arg(round));
        QCoreApplication::processEvents();
        EXPECT_TRUE(userDefaultsProblem(*defaults).contains(path)) << round;
        EXPECT_EQ(announced.count(), 1) << round;
    }
    EXPECT_EQ(contentsOf(path), before);
}
