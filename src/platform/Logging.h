#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>

// Levels: debug (request tracing, off unless QT_LOGGING_RULES enables it), info,
// notice (notable events), warning (something outside failed: a request, another tool's
// file), error (our own fault). Write them as
//   qCDebug(Log::usage) / qCInfo(Log::usage) / qCNotice(Log::usage) / qCWarning(Log::usage)
//   / qCCritical(Log::usage) A notice is an info message that
// starts with an invisible marker; the handler strips it and writes the line at notice
// level (journal priority 5). Messages are short lower-case phrases; never a token, a key,
// or a note's text.
#define qCNotice(category) qCInfo(category).noquote() << platform::noticeMarker()

namespace platform {

enum class LogLevel { Debug, Info, Notice, Warning, Error };

// The marker that makes an info message a notice (a single U+001F).
const QString& noticeMarker();

enum class LogTarget { Journal, Stderr };

// The target TALLYVANE_LOG names ("stderr" or "journal"); when it is unset or names neither,
// the journal when its socket exists (and the build has libsystemd), else stderr. A build
// without libsystemd writes to stderr whatever the variable says.
LogTarget defaultLogTarget();
// The same choice from the variable's value and whether the journal's socket exists.
LogTarget logTargetFor(const QString& setting, bool journalRuns);
// The app's handler on the default target.
void installLogging();
// Journal: one entry per message at its priority. Stderr: one line per message
// ("tallyvane <category> <level>: <message>"). A build without libsystemd always uses stderr.
void installLogging(LogTarget target);
// The headless worker's handler: writes nothing at all, anywhere.
void installSilentLogging();

// Strips the notice marker; returns the level a message of this Qt type ends up at.
LogLevel levelOf(QtMsgType type, QString& message);

// Captures every line of our categories (all levels, debug included) while it lives,
// so tests can assert what was logged and that a secret never was.
class TestLogSink {
public:
    struct Line {
        QString category;
        LogLevel level;
        QString message;
    };

    TestLogSink();
    ~TestLogSink();
    TestLogSink(const TestLogSink&) = delete;
    TestLogSink& operator=(const TestLogSink&) = delete;

    QList<Line> lines() const;
    // Whether any captured line (category or message) contains text.
    bool contains(const QString& text) const;
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void filter(QLoggingCategory* category);

    mutable QMutex m_mutex;
    QList<Line> m_lines;
    QtMessageHandler m_previousHandler = nullptr;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
};

} // namespace platform
