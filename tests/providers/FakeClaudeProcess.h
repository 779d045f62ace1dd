#pragma once

#include "platform/ProcessInfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

// A real process whose executable is named "claude", read back through /proc.
class FakeClaudeProcess {
public:
    explicit FakeClaudeProcess(const QString& folder, const QProcessEnvironment& environment)
    {
        const QString sleep = QStandardPaths::findExecutable("sleep");
        m_path = folder + "/bin/claude";
        QDir().mkpath(folder + "/bin");
        QFile::copy(sleep, m_path);
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(environment);
        m_process.start(m_path, {"30"});
        m_process.waitForStarted(3000);
        // Until the new program's arguments show, /proc may still describe the parent's copy.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 3000 && platform::proc::arguments(pid()).value_or(QStringList()).value(1) != "30")
            QThread::msleep(5);
    }
    ~FakeClaudeProcess()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    pid_t pid() const { return pid_t(m_process.processId()); }

private:
    QString m_path;
    QProcess m_process;
};

