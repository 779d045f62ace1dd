#include "ledger/LedgerStore.h"

#include "ledger/LedgerStoreRead.h"
#include "ledger/app/LedgerAppFixtures.h"
#include "platform/Clock.h"
#include "platform/testing/ManualClock.h"
#include "support/TempHome.h"
#include "ledger/app/LedgerSummaryPrinters.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <sys/stat.h>
#include <memory>

using namespace ledgertest;
using namespace std::chrono_literals;

namespace {

const QString kBusy = QStringLiteral("Another history refresh is running. Try again when it finishes.");
const QString kNewer = QStringLiteral("This history was saved by a newer Tallyvane. Update the app to open it. "
                                      "The original history has been kept.");
const QString kTooLarge = QStringLiteral("A history record is too large to process safely. Your saved history "
                                         "has been kept. Update Tallyvane or contact support.");
const QString kInvalid = QStringLiteral("A history record contains invalid token counts. Your saved history "
                                        "has been kept. Contact support if retrying does not help.");
const QString kUnreadable = QStringLiteral("An agent history file could not be read. Your saved history has been "
                                           "kept. Check access to the agent's history folder, then retry.");
const QString kTimeout = QStringLiteral("History refresh took too long. Your saved history has been kept. "
                                        "Retry when the computer is less busy.");
const QString kDamaged = QStringLiteral("Your saved history could not be read. The next refresh keeps it aside "
                                        "and rebuilds the history from its newest readable backup and your agents' "
                                        "transcripts.");
const QString kOther = QStringLiteral("History could not be refreshed. Your last saved history has been kept. "
                                      "Check free space and access to the history folder, then retry.");

// A ledger file with one Codex day of `output` tokens.
QByteArray ledgerBytes(qint64 output)
{
    LedgerData ledger;
    ledger.days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-10"),
                                                dayByModel({{QStringLiteral("gpt-5.5"), totals(10, output)}}));
    return ledger.encode();
}

class LedgerStoreTest : public testing::Test {
protected:
    QString ledgerPath() const { return m_dir.filePath(QStringLiteral("Ledger/ledger.json")); }

    void writeLedger(const QByteArray& bytes) const
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("Ledger")));
        QFile file(ledgerPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A stand-in worker: a shell script with this body.
    QString script(const QString& name, const QByteArray& body) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    LedgerStore::Options options(const QString& worker = {}) const
    {
        LedgerStore::Options options;
        options.workerExecutable = worker;
        options.timeLimit = 5s;
        options.calendar = [] { return LedgerCalendar{QTimeZone("Europe/Berlin"), Qt::Monday}; };
        return options;
    }

    // A store whose first read has published.
    std::unique_ptr<LedgerStore> loadedStore(LedgerStore::Options options)
    {
        auto store = std::make_unique<LedgerStore>(ledgerPath(), m_clock, std::move(options));
        QCoro::waitFor(store->reload());
        return store;
    }

    QTemporaryDir m_dir;
    platform::ManualClock m_clock{QDateTime(QDate(2026, 3, 12), QTime(12, 0), Qt::UTC)};
};

struct ExitCase {
    const char* name;
    QByteArray body;
    QString sentence;
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LedgerStoreExitTest : public LedgerStoreTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(LedgerStoreExitTest, EachWayTheWorkerEndsHasItsSentence)
{
    writeLedger(ledgerBytes(1234));
    LedgerStore::Options opts = options(script(QStringLiteral("worker"), GetParam().body));
    // Only the case about the time limit runs into it: on a loaded machine a shell
    // can take longer than 300 ms just to start and exit.
    opts.timeLimit = GetParam().sentence == kTimeout ? 300ms : 30s;
    opts.outputLimit = 4096;
    auto store = loadedStore(std::move(opts));
    ASSERT_EQ(store->summary().lifetime.output, 1234);

    EXPECT_EQ(QCoro::waitFor(store->refresh()), LedgerStore::RefreshOutcome::Failed);
    EXPECT_EQ(store->errorMessage(), GetParam().sentence);
    EXPECT_FALSE(store->isScanning());
    EXPECT_EQ(store->summary().lifetime.output, 1234);  // the saved history stays on screen
}

INSTANTIATE_TEST_SUITE_P(
    Table, LedgerStoreExitTest,
    testing::Values(ExitCase{"Busy", "exit 75", kBusy},
                    ExitCase{"NewerVersion", "exit 78", kNewer},
                    ExitCase{"TooLarge", "exit 65", kTooLarge},
                    ExitCase{"InvalidCounts", "exit 66", kInvalid},
                    ExitCase{"Unreadable", "exit 74", kUnreadable},
                    ExitCase{"OtherStatus", "exit 70", kOther},
                    ExitCase{"GeneralFailure", "exit 1", kOther},
                    ExitCase{"StandardErrorOnSuccess", "echo 'scan note' >&2\nexit 0", kOther},
                    ExitCase{"OutputPastTheCap", "head -c 100000 /dev/zero\nexit 0", kOther},
                    ExitCase{"Killed", "kill -9 $$", kOther},
                    ExitCase{"PastTheTimeLimit", "exec sleep 10", kTimeout}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST_F(LedgerStoreTest, AWorkerThatCannotStartHasTheLastSentence)
{
    for (const QString& worker : {QString(), m_dir.filePath(QStringLiteral("missing-worker"))}) {
        LedgerStore::Options opts = options(worker);
        opts.timeLimit = 500ms;
        auto store = loadedStore(std::move(opts));
        EXPECT_EQ(QCoro::waitFor(store->refresh()), LedgerStore::RefreshOutcome::Failed);
        EXPECT_EQ(store->errorMessage(), kOther);
        EXPECT_FALSE(store->isScanning());
    }
}

TEST_F(LedgerStoreTest, ARunnerThatThrowsEndsTheScanWithTheLastSentence)
{
    auto store = loadedStore(options());
    store->setRunner([](const QString&) -> QCoro::Task<std::optional<LedgerStore::Failure>> {
        throw std::runtime_error("no worker");
        co_return std::nullopt;
    });
    EXPECT_EQ(QCoro::waitFor(store->refresh()), LedgerStore::RefreshOutcome::Failed);
    EXPECT_EQ(store->errorMessage(), kOther);
    EXPECT_FALSE(store->isScanning());
}

TEST_F(LedgerStoreTest, ASuccessfulScanPublishesTheLedgerTheWorkerWrote)
{
    const QString fixture = m_dir.filePath(QStringLiteral("fixture.json"));
    QFile out(fixture);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ledgerBytes(777));
    out.close();
    // The worker records its arguments, then "writes" the ledger.
    const QString worker = script(QStringLiteral("worker"),
                                  "printf '%s\\n' \"$@\" > \"" + m_dir.filePath(QStringLiteral("args")).toUtf8() +
                                      "\"\nmkdir -p \"$(dirname \"$2\")\"\ncp '" + fixture.toUtf8() + "' \"$2\"");
    auto store = loadedStore(options(worker));
    EXPECT_EQ(store->summary(), LedgerSummary());
    EXPECT_FALSE(store->updatedAt().isValid());

    QSignalSpy scanning(store.get(), &LedgerStore::scanningChanged);
    EXPECT_EQ(QCoro::waitFor(store->refresh()), LedgerStore::RefreshOutcome::Refreshed);
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_FALSE(store->isScanning());
    EXPECT_EQ(store->summary().lifetime.output, 777);
    EXPECT_TRUE(store->summary().details.contains(QDate(2026, 3, 10)));
    EXPECT_TRUE(store->updatedAt().isValid());
    EXPECT_TRUE(store->errorMessage().isEmpty());

    QFile args(m_dir.filePath(QStringLiteral("args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "--ledger-scan\n" + ledgerPath().toUtf8() + "\n");
}

TEST_F(LedgerStoreTest, AFailedScanStillShowsTheSavedHistory)
{
    // The read started at creation is discarded by the refresh that follows at
    // once; the failed scan must not leave the empty summary on screen.
    writeLedger(ledgerBytes(4321));
    LedgerStore store(ledgerPath(), m_clock, options(script(QStringLiteral("worker"), "exit 75")));
    EXPECT_EQ(QCoro::waitFor(store.refresh()), LedgerStore::RefreshOutcome::Failed);
    EXPECT_EQ(store.summary().lifetime.output, 4321);
    EXPECT_EQ(store.errorMessage(), kBusy);
    EXPECT_FALSE(store.isScanning());
}

TEST_F(LedgerStoreTest, AScanThatSucceedsButLeavesAnUnreadableLedgerShowsTheReadSentence)
{
    writeLedger(ledgerBytes(50));
    auto store = loadedStore(options(script(QStringLiteral("worker"), "printf '{\"version\": 4}' > \"$2\"")));
    EXPECT_EQ(QCoro::waitFor(store->refresh()), LedgerStore::RefreshOutcome::Refreshed);
    EXPECT_EQ(store->errorMessage(), kNewer);
    EXPECT_FALSE(store->isScanning());
    EXPECT_EQ(store->summary().lifetime.output, 50);
}

TEST_F(LedgerStoreTest, TheNoticeSaysWhichBackupADamagedLedgerWasRebuiltFrom)
{
    writeLedger(ledgerBytes(5));
    auto store = loadedStore(options());
    EXPECT_TRUE(store->notice().isEmpty());

    // What a scan leaves after finding the ledger damaged: the damaged file kept aside, and the
    // ledger rebuilt from a backup, which it names.
    LedgerData rebuilt;
    rebuilt.days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-10"),
                                                 dayByModel({{QStringLiteral("gpt-5.5"), totals(10, 90)}}));
    rebuilt.rebuiltFrom = QStringLiteral("ledger-2026-03-10T09-00-00Z-0A1B.json");
    writeLedger(rebuilt.encode());
    QFile aside(m_dir.filePath(QStringLiteral("Ledger/ledger.damaged-2026-03-10T10-00-00Z.json")));
    ASSERT_TRUE(aside.open(QIODevice::WriteOnly));
    aside.close();
    QCoro::waitFor(store->reload());
    EXPECT_EQ(store->notice(), QStringLiteral("Your saved history could not be read, so it was kept aside as "
                                              "ledger.damaged-2026-03-10T10-00-00Z.json and rebuilt from its newest "
                                              "readable backup, ledger-2026-03-10T09-00-00Z-0A1B.json, and your "
                                              "agents' transcripts."));
    EXPECT_EQ(store->summary().lifetime.output, 90);
}

TEST_F(LedgerStoreTest, TheSentencesNameAFolderThatCouldNotBeReadAndABackupsFolderThatIsNone)
{
    const QString folder = QStringLiteral("/home/u/.claude/projects/-work-secret");
    const QString backups = QStringLiteral("/home/u/.local/share/Tallyvane/Ledger/Backups");
    const struct {
        QStringList unreadable;
        QString sentence;
    } cases[] = {
        {{folder, backups},
         QStringLiteral("An agent history file or folder could not be read: %1. Your saved history has been kept, with "
                        "what the other files added. Check access to the agent's history folder, then retry.")
             .arg(folder)},
        {{backups},
         QStringLiteral("Your history was saved without a backup: %1 is not a folder (a file or link is in its place). "
                        "Move it aside, then retry.")
             .arg(backups)},
    };
    for (const auto& c : cases) {
        LedgerData noted;
        noted.unreadable = c.unreadable;
        writeLedger(noted.encode());
        auto store = loadedStore(options(script(QStringLiteral("worker"), "exit 74")));
        EXPECT_EQ(QCoro::waitFor(store->refresh()), LedgerStore::RefreshOutcome::Failed);
        EXPECT_EQ(store->errorMessage(), c.sentence);
    }
}

TEST_F(LedgerStoreTest, TheSentencesNameTheFilesThatCouldNotBeRead)
{
    // The pass saved what the readable transcripts gave and noted the others.
    LedgerData noted;
    noted.days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-10"),
                                               dayByModel({{QStringLiteral("gpt-5.5"), totals(10, 70)}}));
    noted.unreadable = {QStringLiteral("/home/u/.claude/projects/p/a.jsonl"), QStringLiteral("/home/u/.claude/projects/p/b.jsonl")};
    writeLedger(noted.encode());
    auto store = loadedStore(options(script(QStringLiteral("worker"), "exit 74")));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(QCoro::waitFor(store->refresh()), LedgerStore::RefreshOutcome::Failed);
        EXPECT_EQ(store->errorMessage(),
                  QStringLiteral("An agent history file or folder could not be read: /home/u/.claude/projects/p/a.jsonl, "
                                 "/home/u/.claude/projects/p/b.jsonl. Your saved history has been kept, with what the "
                                 "other files added. Check access to the agent's history folder, then retry."));
        EXPECT_EQ(store->summary().lifetime.output, 70);
    }
}

TEST_F(LedgerStoreTest, ALedgerThatIsNoRegularFileOrTooLargeIsNamedNotBlamedOnFreeSpace)
{
    const QString notRegular = QStringLiteral("Your saved history could not be read: %1 is not a regular file (a folder, "
                                              "link or pipe is in its place). Move it aside, then retry.")
                                   .arg(ledgerPath());
    struct Case {
        const char* what;
        std::function<void()> make;
        QString sentence;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ledgerPath()).constData(), 0600), 0); }, notRegular},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(ledgerPath())); }, notRegular},
        {"a link", [&] {
             writeLedger(ledgerBytes(5));
             ASSERT_TRUE(QFile::rename(ledgerPath(), ledgerPath() + QStringLiteral(".real")));
             ASSERT_TRUE(QFile::link(ledgerPath() + QStringLiteral(".real"), ledgerPath()));
         }, notRegular},
        {"too large", [&] {
             writeLedger({});
             ASSERT_TRUE(QFile::resize(ledgerPath(), 268'435'457)); // sparse: no disk space used
         }, QStringLiteral("Your saved history could not be read: %1 is larger than the 256 MiB a history may be. "
                           "Move it aside, then retry.").arg(ledgerPath())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_dir.filePath(QStringLiteral("Ledger"))).removeRecursively();
        QDir().mkpath(m_dir.filePath(QStringLiteral("Ledger")));
        c.make();
        // Read at creation, and after a scan, which the worker ends with status 1.
        LedgerStore store(ledgerPath(), m_clock, options(script(QStringLiteral("worker"), "exit 1")));
        QCoro::waitFor(store.reload());
        EXPECT_EQ(store.errorMessage(), c.sentence);
        EXPECT_EQ(QCoro::waitFor(store.refresh()), LedgerStore::RefreshOutcome::Failed);
        EXPECT_EQ(store.errorMessage(), c.sentence);
    }
}

class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

TEST_F(LedgerStoreTest, ARefreshWhileScanningIsDroppedAndAnsweredAtOnce)
{
    auto store = loadedStore(options());
    Gate gate;
    int runs = 0;
    store->setRunner([&](const QString&) -> QCoro::Task<std::optional<LedgerStore::Failure>> {
        ++runs;
        co_await qCoro(&gate, &Gate::opened);
        co_return std::nullopt;
    });

    QCoro::Task<LedgerStore::RefreshOutcome> first = store->refresh();
    EXPECT_TRUE(store->isScanning());
    EXPECT_EQ(QCoro::waitFor(store->refresh()), LedgerStore::RefreshOutcome::AlreadyScanning);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(store->isScanning());

    Q_EMIT gate.opened();
    EXPECT_EQ(QCoro::waitFor(first), LedgerStore::RefreshOutcome::Refreshed);
    EXPECT_FALSE(store->isScanning());
    EXPECT_EQ(runs, 1);
}

TEST_F(LedgerStoreTest, OfTwoOverlappingReloadsOnlyTheSecondPublishes)
{
    // Each read blocks until the test lets it go. Reads are told apart by the
    // clock reading they were started with (0, 1 or 2 seconds past the start),
    // and report that number as their output.
    auto gates = std::make_shared<std::array<QSemaphore, 3>>();
    const QDateTime start = m_clock.now();
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    LedgerStore::Options opts = options();
    opts.pool = &pool;
    opts.read = [gates, start](const QString&, const QDateTime& now, const LedgerCalendar&) {
        const int number = int(start.secsTo(now));
        (*gates)[number].acquire();
        LedgerRead read;
        read.summary = LedgerSummary();
        read.summary->lifetime.output = number;
        read.modified = QDateTime::fromSecsSinceEpoch(1000 + number, Qt::UTC);
        return read;
    };

    LedgerStore store(ledgerPath(), m_clock, opts);  // read 0
    QSignalSpy published(&store, &LedgerStore::summaryChanged);
    m_clock.advance(1000);
    QCoro::Task<> first = store.reload();   // read 1
    m_clock.advance(1000);
    QCoro::Task<> second = store.reload();  // read 2

    (*gates)[2].release();
    QCoro::waitFor(second);
    (*gates)[1].release();
    (*gates)[0].release();
    QCoro::waitFor(first);
    pool.waitForDone();
    QCoreApplication::processEvents();

    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(store.summary().lifetime.output, 2);
    EXPECT_EQ(store.updatedAt(), QDateTime::fromSecsSinceEpoch(1002, Qt::UTC));
}

TEST_F(LedgerStoreTest, ReadsOfMissingAndBrokenFiles)
{
    auto store = loadedStore(options());
    EXPECT_EQ(store->summary(), LedgerSummary());  // no file yet: no failure
    EXPECT_TRUE(store->errorMessage().isEmpty());

    writeLedger(ledgerBytes(99));
    QCoro::waitFor(store->reload());
    EXPECT_EQ(store->summary().lifetime.output, 99);
    EXPECT_TRUE(store->updatedAt().isValid());

    // A file that is not a ledger says what the next refresh does about it.
    writeLedger("not json");
    QCoro::waitFor(store->reload());
    EXPECT_EQ(store->errorMessage(), kDamaged);
    EXPECT_EQ(store->summary().lifetime.output, 99);

    writeLedger(R"({"version": 7, "days": "whatever"})");
    QCoro::waitFor(store->reload());
    EXPECT_EQ(store->errorMessage(), kNewer);

    // Removed between two reads: the date and the sentence go, the summary stays.
    QFile::remove(ledgerPath());
    QCoro::waitFor(store->reload());
    EXPECT_TRUE(store->errorMessage().isEmpty());
    EXPECT_FALSE(store->updatedAt().isValid());
    EXPECT_EQ(store->summary().lifetime.output, 99);
}

// A Claude Code assistant line with usage, in the compact form Claude Code writes.
QByteArray claudeLine(const QByteArray& id, const QByteArray& timestamp, qint64 input, qint64 output)
{
    return R"({"parentUuid":"p","sessionId":"s1","message":{"id":")" + id +
           R"(","type":"message","role":"assistant","model":"claude-sonnet-4-5","content":[{"type":"text","text":"ok"}],"usage":{"input_tokens":)" +
           QByteArray::number(input) + R"(,"output_tokens":)" + QByteArray::number(output) +
           R"(}},"type":"assistant","uuid":"u","timestamp":")" + timestamp + "\"}\n";
}

TEST_F(LedgerStoreTest, TheRealWorkerFillsTheLedgerTheStorePublishes)
{
    TempHome home;
    const QString transcript = home.write(QStringLiteral(".claude/projects/-work-app/s1.jsonl"),
                                          claudeLine("msg_01", "2026-03-10T10:00:00.000Z", 1000, 200));
    LedgerStore::Options opts = options(QStringLiteral(TV_TALLYVANE_EXE));
    opts.timeLimit = 60s;
    LedgerStore store(LedgerStore::defaultPath(), m_clock, opts);
    EXPECT_EQ(QCoro::waitFor(store.refresh()), LedgerStore::RefreshOutcome::Refreshed);
    ASSERT_TRUE(store.errorMessage().isEmpty()) << store.errorMessage().toStdString();

    const LedgerSummary& summary = store.summary();
    EXPECT_EQ(summary.lifetime, totals(1000, 200, 0, 0, 1));
    EXPECT_NEAR(summary.lifetimeDollars, (1000 * 3 + 200 * 15) / 1e6, 1e-12);
    ASSERT_TRUE(summary.details.contains(QDate(2026, 3, 10)));
    const DayDetail day = summary.details.value(QDate(2026, 3, 10));
    ASSERT_EQ(day.providers.size(), 1);
    EXPECT_EQ(day.providers.at(0).id, QStringLiteral("claude"));
    EXPECT_EQ(day.providers.at(0).conversations, 1);
    ASSERT_EQ(day.providers.at(0).models.size(), 1);
    EXPECT_EQ(day.providers.at(0).models.at(0).model, QStringLiteral("claude-sonnet-4-5"));
    EXPECT_EQ(summary.currentStreak, 0);  // today is 12 March and nothing ran on the 11th
    EXPECT_TRUE(store.updatedAt().isValid());

    // The next scan reads only what was appended.
    QFile file(transcript);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(claudeLine("msg_02", "2026-03-11T10:00:00.000Z", 10, 5));
    file.close();
    EXPECT_EQ(QCoro::waitFor(store.refresh()), LedgerStore::RefreshOutcome::Refreshed);
    EXPECT_EQ(store.summary().lifetime, totals(1010, 205, 0, 0, 2));
    EXPECT_EQ(store.summary().currentStreak, 2);
}

TEST_F(LedgerStoreTest, ADamagedLedgerIsKeptAsideAndTheHistoryStartsAfreshWithOneSentence)
{
    TempHome home;
    home.write(QStringLiteral(".claude/projects/-work-app/s1.jsonl"),
               claudeLine("msg_01", "2026-03-10T10:00:00.000Z", 1000, 200));
    const QByteArray damaged = R"({"version":2,"days":{"claude":{"2026-03-09":{"totals":{"output":5)";
    const QString path = LedgerStore::defaultPath();
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    LedgerStore::Options opts = options(QStringLiteral(TV_TALLYVANE_EXE));
    opts.timeLimit = 60s;
    LedgerStore store(path, m_clock, opts);
    QCoro::waitFor(store.reload());
    EXPECT_EQ(store.errorMessage(), kDamaged);
    EXPECT_TRUE(store.notice().isEmpty());

    QSignalSpy notices(&store, &LedgerStore::noticeChanged);
    EXPECT_EQ(QCoro::waitFor(store.refresh()), LedgerStore::RefreshOutcome::Refreshed);
    EXPECT_TRUE(store.errorMessage().isEmpty()) << store.errorMessage().toStdString();
    EXPECT_EQ(store.summary().lifetime, totals(1000, 200, 0, 0, 1));

    // The damaged file is kept, byte for byte, under a name that says so, and the page is told.
    const QStringList aside =
        QDir(QFileInfo(path).path()).entryList({QStringLiteral("ledger.damaged-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).path() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(store.notice(), QStringLiteral("Your saved history could not be read, so it was kept aside as %1. No "
                                             "backup of it could be read, so a fresh history was built from your "
                                             "agents' transcripts.")
                                  .arg(aside.first()));

    // Later scans keep the history they built; the sentence stays for this run.
    EXPECT_EQ(QCoro::waitFor(store.refresh()), LedgerStore::RefreshOutcome::Refreshed);
    EXPECT_EQ(store.summary().lifetime, totals(1000, 200, 0, 0, 1));
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(LedgerStoreTest, FocusedDayAndDefaultPath)
{
    TempHome home;
    EXPECT_EQ(LedgerStore::defaultPath(), home.path() + QStringLiteral("/.local/share/com.orvale.tallyvane/Ledger/ledger.json"));

    auto store = loadedStore(options());
    QSignalSpy focused(store.get(), &LedgerStore::focusedDayChanged);
    store->setFocusedDay(QDate(2026, 3, 10));
    store->setFocusedDay(QDate(2026, 3, 10));
    EXPECT_EQ(focused.count(), 1);
    store->setFocusedDay(QDate());
    EXPECT_FALSE(store->focusedDay().isValid());
    EXPECT_EQ(focused.count(), 2);
}

} // namespace

#include "LedgerStoreTest.moc"
