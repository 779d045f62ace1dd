#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A temporary home folder with transcripts in it, and the real executable run on it as
// the ledger worker: "tallyvane --ledger-scan <ledger>".
class WorkerHome {
public:
    WorkerHome();

    QString path() const { return m_dir.path(); }
    // The HOME the worker runs with: path() unless set (a folder below it, say, to move it).
    QString home() const { return m_home.isEmpty() ? path() : m_home; }
    void setHome(const QString& absolute) { m_home = absolute; }
    QString ledgerPath() const { return path() + QStringLiteral("/data/Ledger/ledger.json"); }
    QString ledgerFolder() const { return path() + QStringLiteral("/data/Ledger"); }

    // Copies a fixture folder ("home/claude") to a path below home (".claude").
    void copyFixture(const QString& fixture, const QString& relative) const;
    // Writes (or, with append, extends) a file below home, creating its folders.
    QString write(const QString& relative, const QByteArray& bytes, bool append = false) const;
    QByteArray read(const QString& absolutePath) const;

    struct Run {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs the worker with these arguments after "--ledger-scan" (the ledger path when none
    // are given) in time zone tz. Fails the test when it prints anything.
    Run run(const std::optional<QStringList>& arguments = std::nullopt, const QString& tz = QStringLiteral("UTC")) const;
    int scan(const QString& tz = QStringLiteral("UTC")) const { return run(std::nullopt, tz).status; }

    // Makes a file below home unreadable to the worker. Root reads any file whatever its mode,
    // so as root the worker runs from then on as nobody (setpriv), with the home handed over
    // to that user.
    void makeUnreadable(const QString& absolutePath);
    // Limits every file the worker writes to this many bytes (0: no limit), as a full disk
    // would: a longer write fails (EFBIG) instead of ending the worker.
    void setFileSizeLimit(qint64 bytes) { m_fileSizeLimit = bytes; }

    QJsonDocument ledger() const;
    // The names in the ledger's Backups folder.
    QStringList backups() const;

private:
    QTemporaryDir m_dir;
    QString m_home;
    bool m_asNobody = false;
    qint64 m_fileSizeLimit = 0;
};

// An expected ledger from a fixture file, with "$HOME" and other placeholders filled in.
QJsonDocument expectedLedger(const QString& fixture, const QList<QPair<QByteArray, QByteArray>>& replacements);

// One reply as Claude Code 2.1 writes it: a line per content block (thinking, text, tool
// calls), each with the reply's id, request id, input and cache counts and "stop_reason":null,
// the output so far growing from line to line (`outputs`, one per line).
QByteArray claudeReplyLines(const QByteArray& id, const QByteArray& timestamp, const QList<qint64>& outputs,
                            qint64 input = 3, qint64 cacheRead = 1000);
// The lines Claude Code 2.1 writes between turns.
QByteArray claudeTurnEnd(const QByteArray& timestamp);

// A Claude Code assistant line with usage, as Claude Code writes it (compact JSON).
QByteArray claudeReply(const QByteArray& id, const QByteArray& timestamp, qint64 input, qint64 output,
                       const QByteArray& model = "claude-opus-4-5");

// The file mode bits of a path (without following a link).
unsigned modeOf(const QString& path);
