#include "ledger/LedgerStore.h"

#include "ledgerscan/LedgerErrors.h"
#include "ledger/LedgerStoreRead.h"
#include "ledger/LedgerStoreWorker.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

LedgerStore::Options LedgerStore::Options::standard()
{
    Options options;
    if (QCoreApplication::instance())
        options.workerExecutable = QCoreApplication::applicationFilePath();
    return options;
}

QString LedgerStore::defaultPath()
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("Ledger/ledger.json"));
}

LedgerStore::LedgerStore(QString ledgerPath, const platform::Clock& clock, Options options, QObject* parent)
    : QObject(parent)
    , m_path(std::move(ledgerPath))
    , m_clock(clock)
    , m_options(std::move(options))
{
    m_runner = [this](const QString& path) { return runWorker(path); };
    reload();
}

LedgerStore::~LedgerStore() = default;

void LedgerStore::setRunner(Runner runner)
{
    m_runner = std::move(runner);
}

void LedgerStore::setFocusedDay(const QDate& day)
{
    if (m_focusedDay == day)
        return;
    m_focusedDay = day;
    Q_EMIT focusedDayChanged();
}

void LedgerStore::setScanning(bool scanning)
{
    if (m_scanning == scanning)
        return;
    m_scanning = scanning;
    Q_EMIT scanningChanged();
}

void LedgerStore::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void LedgerStore::noteDamagedCopies(const QStringList& names, const std::optional<QString>& rebuiltFrom)
{
    // The first read only learns what was there before this run.
    if (m_damagedCopies) {
        for (auto name = names.crbegin(); name != names.crend(); ++name) {
            if (m_damagedCopies->contains(*name))
                continue;
            const QString notice = rebuiltFrom && !rebuiltFrom->isEmpty()
                ? QStringLiteral("Your saved history could not be read, so it was kept aside as %1 and rebuilt "
                                 "from its newest readable backup, %2, and your agents' transcripts.")
                      .arg(*name, *rebuiltFrom)
                : QStringLiteral("Your saved history could not be read, so it was kept aside as %1. No backup of it "
                                 "could be read, so a fresh history was built from your agents' transcripts.")
                      .arg(*name);
            if (notice != m_notice) {
                m_notice = notice;
                Q_EMIT noticeChanged();
            }
            break;
        }
    }
    m_damagedCopies = names;
}

QCoro::Task<> LedgerStore::reload()
{
    const qint64 generation = ++m_reloadGeneration;
    const QString path = m_path;
    const QDateTime now = m_clock.now();
    const LedgerCalendar calendar = m_options.calendar ? m_options.calendar() : LedgerCalendar::current();
    QThreadPool* pool = m_options.pool ? m_options.pool : QThreadPool::globalInstance();
    QPointer<LedgerStore> self(this);

    auto promise = std::make_shared<QPromise<LedgerRead>>();
    QFuture<LedgerRead> future = promise->future();
    promise->start();
    auto load = m_options.read ? m_options.read : &LedgerRead::load;
    pool->start([promise, load = std::move(load), path, now, calendar] {
        promise->addResult(load(path, now, calendar));
        promise->finish();
    });
    const LedgerRead read = co_await future;

    // A later read or scan started since this one began: its result wins.
    if (!self || generation != m_reloadGeneration)
        co_return;
    noteDamagedCopies(read.damagedCopies, read.rebuiltFrom);
    m_readFailure = read.failure;
    m_unreadable = read.unreadable;
    if (read.failure) {
        setErrorMessage(message(*read.failure));
        co_return;
    }
    if (read.summary) {
        m_summary = *read.summary;
        Q_EMIT summaryChanged();
    }
    if (m_updatedAt != read.modified) {
        m_updatedAt = read.modified;
        Q_EMIT updatedAtChanged();
    }
    setErrorMessage(QString());
}

QCoro::Task<LedgerStore::RefreshOutcome> LedgerStore::refresh()
{
    if (m_scanning)
        co_return RefreshOutcome::AlreadyScanning;
    ++m_reloadGeneration;  // a read begun before this scan never publishes
    setScanning(true);
    QPointer<LedgerStore> self(this);

    std::optional<Failure> failure;
    try {
        failure = co_await m_runner(m_path);
    } catch (...) {
        // A runner that throws must not leave the store scanning for good.
        failure = Failure{Failure::Kind::CouldNotStart, 0};
    }
    if (!self)
        co_return failure ? RefreshOutcome::Failed : RefreshOutcome::Refreshed;

    // Read the file again even after a failed scan: a failed pass leaves the
    // file as it was, and a read discarded by this scan must not leave an
    // intact history hidden behind the empty summary.
    co_await reload();
    if (!self)
        co_return failure ? RefreshOutcome::Failed : RefreshOutcome::Refreshed;
    if (failure) {
        if (failure->kind == Failure::Kind::ExitStatus
            && LedgerScanStatus(failure->exitStatus) == LedgerScanStatus::unreadableSource)
            failure->files = m_unreadable; // what the pass noted in the file it saved
        // The worker says only that it failed; the read after it tells what is wrong with the file.
        const bool readTells = m_readFailure
            && (m_readFailure->kind == Failure::Kind::NotRegularFile || m_readFailure->kind == Failure::Kind::TooLarge);
        setErrorMessage(message(readTells && failure->kind == Failure::Kind::ExitStatus
                                        && LedgerScanStatus(failure->exitStatus) == LedgerScanStatus::failed
                                    ? *m_readFailure
                                    : *failure));
    }
    setScanning(false);
    co_return failure ? RefreshOutcome::Failed : RefreshOutcome::Refreshed;
}

QCoro::Task<std::optional<LedgerStore::Failure>> LedgerStore::runWorker(QString ledgerPath) const
{
    return runLedgerWorker(m_options.workerExecutable, ledgerPath, m_options.outputLimit, m_options.timeLimit);
}

QString LedgerStore::message(const Failure& failure)
{
    switch (failure.kind) {
    case Failure::Kind::NewerVersion:
        return QStringLiteral("This history was saved by a newer Tallyvane. Update the app to open it. "
                              "The original history has been kept.");
    case Failure::Kind::Timeout:
        return QStringLiteral("History refresh took too long. Your saved history has been kept. "
                              "Retry when the computer is less busy.");
    case Failure::Kind::ExitStatus:
        switch (LedgerScanStatus(failure.exitStatus)) {
        case LedgerScanStatus::inputTooLarge:
            return QStringLiteral("A history record is too large to process safely. Your saved history "
                                  "has been kept. Update Tallyvane or contact support.");
        case LedgerScanStatus::invalidCounts:
            return QStringLiteral("A history record contains invalid token counts. Your saved history "
                                  "has been kept. Contact support if retrying does not help.");
        case LedgerScanStatus::unreadableSource: {
            // The pass names its own backups folder when something else is in its place.
            QStringList sources;
            QString backups;
            for (const QString& file : failure.files) {
                if (file.endsWith(QLatin1String("/Ledger/Backups")))
                    backups = file;
                else
                    sources.append(file);
            }
            if (!sources.isEmpty()) {
                // Named, up to three; what the others gave is saved.
                constexpr qsizetype named = 3;
                QString files = sources.mid(0, named).join(QStringLiteral(", "));
                if (sources.size() > named)
                    files += QStringLiteral(" and %1 more").arg(sources.size() - named);
                return QStringLiteral("An agent history file or folder could not be read: %1. Your saved history has "
                                      "been kept, with what the other files added. Check access to the agent's history "
                                      "folder, then retry.")
                    .arg(files);
            }
            if (!backups.isEmpty())
                return QStringLiteral("Your history was saved without a backup: %1 is not a folder (a file or link is "
                                      "in its place). Move it aside, then retry.")
                    .arg(backups);
        }
            return QStringLiteral("An agent history file could not be read. Your saved history has been "
                                  "kept. Check access to the agent's history folder, then retry.");
        case LedgerScanStatus::busy:
            return QStringLiteral("Another history refresh is running. Try again when it finishes.");
        case LedgerScanStatus::newerVersion:
            return message({Failure::Kind::NewerVersion, 0});
        case LedgerScanStatus::done:
        case LedgerScanStatus::failed:
            break;
        }
        break;
    case Failure::Kind::Damaged:
        return QStringLiteral("Your saved history could not be read. The next refresh keeps it aside and rebuilds the "
                              "history from its newest readable backup and your agents' transcripts.");
    case Failure::Kind::NotRegularFile:
        return QStringLiteral("Your saved history could not be read: %1 is not a regular file (a folder, link or pipe "
                              "is in its place). Move it aside, then retry.")
            .arg(failure.files.value(0));
    case Failure::Kind::TooLarge:
        return QStringLiteral("Your saved history could not be read: %1 is larger than the 256 MiB a history may "
                              "be. Move it aside, then retry.")
            .arg(failure.files.value(0));
    case Failure::Kind::OutputLimit:
    case Failure::Kind::CouldNotStart:
    case Failure::Kind::ReadFailed:
        break;
    }
    return QStringLiteral("History could not be refreshed. Your last saved history has been kept. "
                          "Check free space and access to the history folder, then retry.");
}

#include "moc_LedgerStore.cpp"
