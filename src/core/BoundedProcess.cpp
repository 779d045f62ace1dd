#include "core/BoundedProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <QCoroFuture>
#include <QCoroProcess>
#include <QPromise>
#include <QTimer>

#include <memory>

#include <cerrno>
#include <unistd.h>

namespace {

using namespace std::chrono;

// One output stream of a run: what was kept, and whether the cap was passed.
struct Output {
    QByteArray data;
    bool exceeded = false;

    void take(const QByteArray& chunk, qint64 limit)
    {
        if (chunk.isEmpty())
            return;
        if (chunk.size() > limit - data.size())
            exceeded = true;
        else if (!exceeded)
            data.append(chunk);
    }
};

struct LaterDelete {
    void operator()(QObject* object) const { object->deleteLater(); }
};

int launchErrno(const QString& executable)
{
    const QByteArray path = QFile::encodeName(executable);
    if (::access(path.constData(), X_OK) != 0)
        return errno;
    return ENOEXEC;
}

BoundedProcess::Result failure(BoundedProcess::Failure failure, int status = 0)
{
    BoundedProcess::Result result;
    result.failure = failure;
    result.status = status;
    return result;
}

milliseconds remaining(const QElapsedTimer& clock, milliseconds limit)
{
    return std::max(milliseconds(1), limit - milliseconds(clock.elapsed()));
}

// True when the process emits `signal` within `limit`, false when the limit runs out first.
// WORKAROUND: QCoro's signal awaiter with a time limit delivers the signal through a queued
// call that can still run after the limit has resumed the coroutine and the awaiter is gone
// (a use-after-free when a child ends just as its time runs out). Here both the signal and
// the timer reach a context object that dies with this frame, which drops their pending calls.
template <typename Signal>
QCoro::Task<bool> signalWithin(QProcess& process, Signal signal, milliseconds limit)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    QObject context;
    auto settle = [promise](bool value) {
        if (promise->future().isFinished())
            return;
        promise->addResult(value);
        promise->finish();
    };
    QObject::connect(&process, signal, &context, [settle] { settle(true); });
    QTimer::singleShot(limit, &context, [settle] { settle(false); });
    co_return co_await future;
}

} // namespace

QByteArray BoundedProcess::Result::value() const
{
    if (failure)
        throw Error(*failure, status);
    return output;
}

QCoro::Task<BoundedProcess::Result> BoundedProcess::run(const QString& executable, const QStringList& arguments,
                                                        std::optional<QByteArray> input, qint64 outputLimit,
                                                        milliseconds timeout)
{
    Request request;
    request.executable = executable;
    request.arguments = arguments;
    request.input = std::move(input);
    request.outputLimit = outputLimit;
    request.timeout = timeout;
    return run(std::move(request));
}

QCoro::Task<BoundedProcess::Result> BoundedProcess::run(Request request)
{
    // Deleted later: the coroutine may resume inside one of the process's own signals.
    std::unique_ptr<QProcess, LaterDelete> owner(new QProcess);
    QProcess& process = *owner;
    // The drains below die with this frame, even if the process object lives on a little.
    QObject drains;
    process.setProgram(request.executable);
    process.setArguments(request.arguments);
    if (request.environment)
        process.setProcessEnvironment(*request.environment);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    if (!request.input)
        process.setStandardInputFile(QProcess::nullDevice());

    Output out;
    Output err;
    const qint64 limit = request.outputLimit;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &drains,
                     [&] { out.take(process.readAllStandardOutput(), limit); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &drains,
                     [&] { err.take(process.readAllStandardError(), limit); });

    QElapsedTimer clock;
    clock.start();
    // Wait for the start to succeed or fail, whichever comes first: waiting for "started"
    // alone would sit out the whole time limit when the program cannot be launched.
    process.start(QIODevice::ReadWrite);
    while (process.state() == QProcess::Starting) {
        const bool changed = co_await signalWithin(process, &QProcess::stateChanged, remaining(clock, request.timeout));
        if (!changed)
            break;
    }
    if (process.state() == QProcess::Starting) {
        process.kill();
        co_await signalWithin(process, &QProcess::finished, milliseconds(2000));
        co_return failure(Failure::timeout);
    }
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        co_return failure(Failure::launchFailed, launchErrno(request.executable));

    if (request.input) {
        // A child that stops reading makes the write fail (Qt ignores SIGPIPE); that is not an error here.
        process.write(*request.input);
        process.closeWriteChannel();
    }

    if (process.state() != QProcess::NotRunning) {
        const bool finished = co_await signalWithin(process, &QProcess::finished, remaining(clock, request.timeout));
        if (!finished && process.state() != QProcess::NotRunning) {
            process.kill();   // SIGKILL
            if (process.state() != QProcess::NotRunning)
                co_await signalWithin(process, &QProcess::finished, milliseconds(2000));
            co_return failure(Failure::timeout);
        }
    }

    out.take(process.readAllStandardOutput(), limit);
    err.take(process.readAllStandardError(), limit);
    if (out.exceeded || err.exceeded)
        co_return failure(Failure::outputLimit);
    // On a crash Qt reports the terminating signal's number as the exit code.
    const int status = process.exitCode();
    if (process.exitStatus() == QProcess::NormalExit && status == 0 && err.data.isEmpty()) {
        Result result;
        result.output = std::move(out.data);
        co_return result;
    }
    co_return failure(Failure::failed, status);
}
