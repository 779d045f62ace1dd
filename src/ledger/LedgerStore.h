#pragma once

// The app's reader of the usage ledger. It reads "Ledger/ledger.json" off the
// GUI thread, summarises it and publishes the summary, whether a scan runs,
// the last failure as one sentence, the file's date and a focused day. It
// starts the headless scan as a child of the app's own executable and reads
// the file again afterwards. It never writes the ledger file.

#include "ledger/LedgerSummary.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QThreadPool;
struct LedgerRead;

namespace platform {
class Clock;
}

class LedgerStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(LedgerSummary summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool scanning READ isScanning NOTIFY scanningChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt NOTIFY updatedAtChanged)
    Q_PROPERTY(QDate focusedDay READ focusedDay WRITE setFocusedDay NOTIFY focusedDayChanged)

public:
    // Why a scan or a read failed; each maps to one fixed sentence.
    struct Failure {
        enum class Kind {
            ExitStatus,     // the scan child ended with `exitStatus`, or wrote to its standard error
            Timeout,        // the child ran past the time limit and was killed
            OutputLimit,    // the child wrote more than the output cap
            CouldNotStart,  // no executable to start, or the launch failed
            NewerVersion,   // a read met a ledger written by a newer version
            ReadFailed,     // the file could not be read
            Damaged,        // the file is there but is not a ledger any more (the next scan keeps it aside)
            NotRegularFile, // a folder, a link, a pipe... is where the ledger should be
            TooLarge,       // the file is above the 256 MiB that is read
        };
        Kind kind = Kind::ReadFailed;
        int exitStatus = 0;  // the child's exit status: a LedgerScanStatus when it is one of ours
        // The files the sentence names: the ledger (NotRegularFile, TooLarge), or the
        // transcripts that could not be read (exit status unreadableSource), when known.
        QStringList files;

        static Failure exit(int status) { return {Kind::ExitStatus, status}; }
        bool operator==(const Failure& other) const = default;
    };

    // Starts one scan of the ledger at the given path; none on success.
    using Runner = std::function<QCoro::Task<std::optional<Failure>>(const QString& ledgerPath)>;

    // What became of a refresh request.
    enum class RefreshOutcome {
        Refreshed,         // the scan succeeded and the file was read again
        Failed,            // the scan failed; errorMessage holds its sentence
        AlreadyScanning,   // a scan was running; this request was dropped
    };

    struct Options {
        // The scan worker: the app's own executable by default. Empty: scans cannot start.
        QString workerExecutable;
        std::chrono::milliseconds timeLimit = std::chrono::seconds(300);
        qint64 outputLimit = 1024 * 1024;
        // The calendar the summary follows, asked afresh for every read.
        std::function<LedgerCalendar()> calendar = &LedgerCalendar::current;
        // Where reads run; the global pool when null.
        QThreadPool* pool = nullptr;
        // The background read (LedgerRead::load when empty); runs on `pool`.
        std::function<LedgerRead(const QString& path, const QDateTime& now, const LedgerCalendar& calendar)> read;

        // The app's own executable with the real limits.
        static Options standard();
    };

    // "Ledger/ledger.json" in the app's data folder.
    static QString defaultPath();

    // Creates the store with the empty summary and starts a read of the file
    // at `ledgerPath`; no scan is started.
    // `clock` says what "now" is; it must outlive the store.
    LedgerStore(QString ledgerPath, const platform::Clock& clock, Options options = Options::standard(),
                QObject* parent = nullptr);
    ~LedgerStore() override;

    const LedgerSummary& summary() const { return m_summary; }
    bool isScanning() const { return m_scanning; }
    QString errorMessage() const { return m_errorMessage; }
    // What happened to the history that the person should know, in one sentence: set when a
    // read finds that a scan kept a damaged ledger aside and started afresh; kept for the
    // store's life.
    QString notice() const { return m_notice; }
    QDateTime updatedAt() const { return m_updatedAt; }
    QDate focusedDay() const { return m_focusedDay; }
    void setFocusedDay(const QDate& day);
    QString path() const { return m_path; }

    // Replaces how scans are started (the default runs the worker executable).
    // Replace it only while no scan runs: a running scan may still use the old one.
    void setRunner(Runner runner);

    // Runs the scan worker, then reads the file again. A request made while a
    // scan runs is dropped and answered at once with AlreadyScanning.
    // Callers may discard the task.
    QCoro::Task<RefreshOutcome> refresh();

    // Reads the file again in the background; finishes after the publishing
    // step, whether or not a later read made this one's result stale.
    QCoro::Task<> reload();

    // The sentence shown for a failure.
    static QString message(const Failure& failure);

Q_SIGNALS:
    void summaryChanged();
    void scanningChanged();
    void errorMessageChanged();
    void noticeChanged();
    void updatedAtChanged();
    void focusedDayChanged();

private:
    QCoro::Task<std::optional<Failure>> runWorker(QString ledgerPath) const;
    void setScanning(bool scanning);
    void setErrorMessage(const QString& message);
    void noteDamagedCopies(const QStringList& names, const std::optional<QString>& rebuiltFrom);

    const QString m_path;
    const platform::Clock& m_clock;
    const Options m_options;
    Runner m_runner;

    LedgerSummary m_summary;
    bool m_scanning = false;
    QString m_errorMessage;
    QString m_notice;
    std::optional<QStringList> m_damagedCopies; // as the last read found them
    // What the last read that published found: its failure, and the transcripts the last pass
    // could not read.
    std::optional<Failure> m_readFailure;
    QStringList m_unreadable;
    QDateTime m_updatedAt;
    QDate m_focusedDay;
    qint64 m_reloadGeneration = 0;
};
