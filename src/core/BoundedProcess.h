#pragma once

#include "core/ErrorCode.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

// A child process with optional input, a byte cap per output stream and a time limit
// (SIGKILL, then up to 2 s of grace). Arguments are passed as a list, never through a
// shell. A run succeeds only when the child exits normally with status 0 and writes
// nothing to standard error. Await it from the GUI thread (or any thread with an event
// loop); it never blocks the thread. Nothing here logs.
class BoundedProcess {
public:
    enum class Failure {
        failed,        // non-zero exit, death by a signal, or any standard-error output
        timeout,       // still running at the time limit (killed), or pipes left open
        outputLimit,   // a stream passed the cap (takes precedence over the exit status)
        launchFailed,  // the executable could not be started
    };

    // Thrown by Result::value(); its log code is "operation_failed".
    class Error : public FailureError<Failure> {
    public:
        Error(Failure failure, int status) : FailureError(failure), m_status(status) {}
        // failed: the exit status, or the signal number; launchFailed: an errno value.
        int status() const { return m_status; }

    private:
        int m_status;
    };

    struct Request {
        QString executable;                 // absolute path
        QStringList arguments;
        std::optional<QByteArray> input;    // none: standard input is the null device
        qint64 outputLimit = 1'048'576;     // per stream
        std::chrono::milliseconds timeout{10'000};
        std::optional<QProcessEnvironment> environment;  // none: inherit ours
        QString workingDirectory;           // empty: inherit ours
    };

    struct Result {
        std::optional<Failure> failure;     // none: success
        int status = 0;                     // see Error::status()
        QByteArray output;                  // standard output (kept only on success)

        bool ok() const { return !failure.has_value(); }
        // The output, or throws Error.
        QByteArray value() const;
    };

    static QCoro::Task<Result> run(Request request);
    static QCoro::Task<Result> run(const QString& executable, const QStringList& arguments,
                                   std::optional<QByteArray> input, qint64 outputLimit,
                                   std::chrono::milliseconds timeout);
};
