#include "platform/Logging.h"

#include <QFileInfo>

#include <cstdio>

#if TV_HAVE_SYSTEMD
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#endif

namespace platform {
namespace {

const char* const kOurPrefix = "com.orvale.tallyvane";
TestLogSink* g_sink = nullptr;

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Notice: return "notice";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "info";
}

// The category without our common prefix ("usage" for "com.orvale.tallyvane.usage").
QByteArray shortCategory(const char* category)
{
    QByteArray name = category ? QByteArray(category) : QByteArray("default");
    if (name.startsWith("com.orvale.tallyvane."))
        name = name.mid(int(qstrlen(kOurPrefix)) + 1);
    return name;
}

void writeStderr(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QString message = text;
    const LogLevel level = levelOf(type, message);
    const QByteArray line = "tallyvane " + shortCategory(context.category) + ' ' + levelName(level) + ": "
        + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

#if TV_HAVE_SYSTEMD
int journalPriority(LogLevel level, QtMsgType type)
{
    if (type == QtFatalMsg)
        return 2;   // crit
    switch (level) {
    case LogLevel::Debug: return 7;
    case LogLevel::Info: return 6;
    case LogLevel::Notice: return 5;
    case LogLevel::Warning: return 4;
    case LogLevel::Error: return 3;
    }
    return 6;
}

void writeJournal(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QString message = text;
    const LogLevel level = levelOf(type, message);
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray("default");
    sd_journal_send("MESSAGE=%s", message.toUtf8().constData(), "PRIORITY=%i", journalPriority(level, type),
                    "SYSLOG_IDENTIFIER=tallyvane", "TALLYVANE_CATEGORY=%s", category.constData(), nullptr);
}
#endif

} // namespace

const QString& noticeMarker()
{
    static const QString marker(QChar(0x1F));
    return marker;
}

LogLevel levelOf(QtMsgType type, QString& message)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::Debug;
    case QtInfoMsg:
        if (message.startsWith(noticeMarker())) {
            // QDebug separates the marker from the rest with one space.
            message.remove(0, message.size() > 1 && message.at(1) == QLatin1Char(' ') ? 2 : 1);
            return LogLevel::Notice;
        }
        return LogLevel::Info;
    case QtWarningMsg:
        return LogLevel::Warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        return LogLevel::Error;
    }
    return LogLevel::Info;
}

LogTarget logTargetFor(const QString& setting, bool journalRuns)
{
#if TV_HAVE_SYSTEMD
    if (setting == QLatin1String("stderr"))
        return LogTarget::Stderr;
    if (setting == QLatin1String("journal") || journalRuns)
        return LogTarget::Journal;
#else
    Q_UNUSED(setting);
    Q_UNUSED(journalRuns);
#endif
    return LogTarget::Stderr;
}

LogTarget defaultLogTarget()
{
    return logTargetFor(qEnvironmentVariable("TALLYVANE_LOG"),
                        QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket")));
}

void installLogging()
{
    installLogging(defaultLogTarget());
}

void installLogging(LogTarget target)
{
#if TV_HAVE_SYSTEMD
    if (target == LogTarget::Journal) {
        qInstallMessageHandler(writeJournal);
        return;
    }
#endif
    qInstallMessageHandler(writeStderr);
}

TestLogSink::TestLogSink()
{
    g_sink = this;
    m_previousHandler = qInstallMessageHandler(&TestLogSink::handle);
    m_previousFilter = QLoggingCategory::installFilter(&TestLogSink::filter);
}

TestLogSink::~TestLogSink()
{
    QLoggingCategory::installFilter(m_previousFilter);
    qInstallMessageHandler(m_previousHandler);
    g_sink = nullptr;
}

void TestLogSink::filter(QLoggingCategory* category)
{
    if (g_sink && g_sink->m_previousFilter)
        g_sink->m_previousFilter(category);
    if (qstrncmp(category->categoryName(), kOurPrefix, qstrlen(kOurPrefix)) == 0) {
        category->setEnabled(QtDebugMsg, true);
        category->setEnabled(QtInfoMsg, true);
        category->setEnabled(QtWarningMsg, true);
        category->setEnabled(QtCriticalMsg, true);
    }
}

void TestLogSink::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!g_sink)
        return;
    QString message = text;
    const LogLevel level = levelOf(type, message);
    QMutexLocker lock(&g_sink->m_mutex);
    g_sink->m_lines.append({QString::fromUtf8(context.category ? context.category : "default"), level, message});
}

QList<TestLogSink::Line> TestLogSink::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

bool TestLogSink::contains(const QString& text) const
{
    QMutexLocker lock(&m_mutex);
    for (const Line& line : m_lines) {
        if (line.message.contains(text) || line.category.contains(text))
            return true;
    }
    return false;
}

void TestLogSink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

} // namespace platform
