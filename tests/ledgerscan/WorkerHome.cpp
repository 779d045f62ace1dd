#include "WorkerHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

QString workerExecutable()
{
    const QString override = qEnvironmentVariable("TV_LEDGER_WORKER");
    return override.isEmpty() ? QStringLiteral(TV_TALLYVANE_EXE) : override;
}

} // namespace

WorkerHome::WorkerHome() = default;

void WorkerHome::copyFixture(const QString& fixture, const QString& relative) const
{
    const QString source = QStringLiteral(TV_LEDGER_FIXTURES "/") + fixture;
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = path() + QLatin1Char('/') + relative + file.mid(source.size());
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(file, target)) << qPrintable(target);
    }
}

QString WorkerHome::write(const QString& relative, const QByteArray& bytes, bool append) const
{
    const QString full = path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    EXPECT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return full;
}

QByteArray WorkerHome::read(const QString& absolutePath) const
{
    QFile file(absolutePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

WorkerHome::Run WorkerHome::run(const std::optional<QStringList>& arguments, const QString& tz) const
{
    QProcess process;
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), path() + QStringLiteral("/data-home"));
    env.insert(QStringLiteral("TZ"), tz);
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(path());
    const QStringList workerArguments = QStringList{QStringLiteral("--ledger-scan")} + arguments.value_or(QStringList{ledgerPath()});
    if (m_fileSizeLimit > 0) {
        const rlim_t limit = rlim_t(m_fileSizeLimit);
        process.setChildProcessModifier([limit] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
        });
    }
    if (m_asNobody)
        process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                             QStringLiteral("--clear-groups"), workerExecutable()}
                                                     + workerArguments);
    else
        process.start(workerExecutable(), workerArguments);
    Run result;
    if (!process.waitForFinished(60'000)) {
        ADD_FAILURE() << "worker did not finish";
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    EXPECT_TRUE(result.out.isEmpty()) << result.out.constData();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.constData();
    return result;
}

void WorkerHome::makeUnreadable(const QString& absolutePath)
{
    ASSERT_EQ(::chmod(QFile::encodeName(absolutePath).constData(), 0), 0);
    if (::geteuid() != 0)
        return;
    QProcess chown;
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), path()});
    ASSERT_TRUE(chown.waitForFinished(30'000));
    ASSERT_EQ(chown.exitCode(), 0) << chown.readAllStandardError().constData();
    m_asNobody = true;
}

QJsonDocument WorkerHome::ledger() const
{
    return QJsonDocument::fromJson(read(ledgerPath()));
}

QStringList WorkerHome::backups() const
{
    return QDir(ledgerFolder() + QStringLiteral("/Backups")).entryList(QDir::Files, QDir::Name);
}

QJsonDocument expectedLedger(const QString& fixture, const QList<QPair<QByteArray, QByteArray>>& replacements)
{
    QFile file(QStringLiteral(TV_LEDGER_FIXTURES "/") + fixture);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    for (const auto& [from, to] : replacements)
        text.replace(from, to);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    return document;
}

QByteArray claudeReplyLines(const QByteArray& id, const QByteArray& timestamp, const QList<qint64>& outputs, qint64 input,
                            qint64 cacheRead)
{
    static const QByteArray blocks[] = {
        R"({"type":"thinking","thinking":"Let me look.","signature":"EqQBCkYIBxgCKkB"})",
        R"({"type":"text","text":"I'll run the tests."})",
        R"({"type":"tool_use","id":"toolu_01A","name":"Bash","input":{"command":"make test"}})",
    };
    QByteArray lines;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const QByteArray& block = blocks[std::min<qsizetype>(i, 2)];
        lines += R"({"parentUuid":"p)" + QByteArray::number(i) + R"(","isSidechain":false,"userType":"external","cwd":"/home/dev/p","sessionId":"s","version":"2.1.3","gitBranch":"main","message":{"model":"claude-opus-4-5","id":")"
            + id + R"(","type":"message","role":"assistant","content":[)" + block
            + R"(],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":)" + QByteArray::number(input)
            + R"(,"cache_creation_input_tokens":0,"cache_read_input_tokens":)" + QByteArray::number(cacheRead)
            + R"(,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":0},"output_tokens":)"
            + QByteArray::number(outputs[i]) + R"(,"service_tier":"standard"}},"requestId":"req_)" + id
            + R"(","type":"assistant","uuid":"u)" + QByteArray::number(i) + R"(","timestamp":")" + timestamp + "\"}\n";
    }
    return lines;
}

QByteArray claudeTurnEnd(const QByteArray& timestamp)
{
    return R"({"parentUuid":"p","isSidechain":false,"userType":"external","cwd":"/home/dev/p","sessionId":"s","version":"2.1.3","gitBranch":"main","type":"system","subtype":"stop_hook_summary","hookCount":0,"hookInfos":[],"hookErrors":[],"preventedContinuation":false,"stopReason":"","hasOutput":false,"level":"suggestion","timestamp":")"
        + timestamp + R"(","uuid":"h"})" "\n"
        R"({"parentUuid":"h","isSidechain":false,"userType":"external","cwd":"/home/dev/p","sessionId":"s","version":"2.1.3","gitBranch":"main","type":"system","subtype":"turn_duration","durationMs":42137,"timestamp":")"
        + timestamp + R"(","uuid":"d","isMeta":false})" "\n";
}

QByteArray claudeReply(const QByteArray& id, const QByteArray& timestamp, qint64 input, qint64 output, const QByteArray& model)
{
    return R"({"parentUuid":"p","sessionId":"s","message":{"id":")" + id + R"(","type":"message","role":"assistant","model":")" + model
           + R"(","content":[{"type":"text","text":"ok"}],"usage":{"input_tokens":)" + QByteArray::number(input)
           + R"(,"output_tokens":)" + QByteArray::number(output) + R"(}},"type":"assistant","uuid":"u","timestamp":")" + timestamp
           + "\"}\n";
}

unsigned modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}
