#include "WorkerHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    process.start(workerExecutable(), QStringList{QStringLiteral("--ledger-scan")} + arguments.value_or(QStringList{ledgerPath()}));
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
