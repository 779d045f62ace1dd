#pragma once

// Helpers for the store tests: a temporary workspace folder, file access, waiting for
// queued completions, and a second process that holds a lock or writes notes.

#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <sys/stat.h>

namespace storetest {

using ::waitFor;
using testsupport::readAll;
using testsupport::writeAll;

inline int modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The helper program beside the tests: "lock PATH" holds the lock on PATH until its
// input closes; "notes ROOT" adds and saves notes in a loop, printing each saved count.
class HelperProcess {
public:
    HelperProcess(const QStringList& arguments, const QByteArray& firstLine)
    {
        m_process.setProgram(QStringLiteral(TV_STORE_HELPER));
        m_process.setArguments(arguments);
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted(10'000));
        QDeadlineTimer deadline(10'000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
        const QByteArray line = m_process.readLine().trimmed();
        EXPECT_TRUE(line.startsWith(firstLine)) << line.constData();
    }
    ~HelperProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10'000);
        }
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace storetest
