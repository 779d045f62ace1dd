#pragma once

// A temporary HOME with real files, a real child process to stand for an
// agent, file times set with utimensat, and a hand-set clock near real time
// (liveness compares a record with the kernel's real process start).

#include "platform/Clock.h"
#include "platform/testing/ManualClock.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sessiontest {

// Sets a file's modification (and access) time.
void setModified(const QString& path, const QDateTime& when);

// Now, to the whole second, for a manual clock.
QDateTime realNowToTheSecond();

class SessionFixture : public testing::Test {
protected:
    SessionFixture();
    ~SessionFixture() override;

    // A live child process ("sleep") to play an agent; killed at the end of the test.
    qint64 startAgent();
    // Ends an agent and waits until it is gone.
    void endAgent(qint64 pid);
    // The kernel's start time of a process.
    QDateTime startTimeOf(qint64 pid) const;
    // A pid that belonged to a process that has ended.
    qint64 deadPid();

    QString write(const QString& relativePath, const QByteArray& contents, std::optional<QDateTime> modified = {});

    TempHome home;
    platform::ManualClock clock{realNowToTheSecond()};

private:
    std::vector<std::unique_ptr<QProcess>> m_agents;
};

} // namespace sessiontest
