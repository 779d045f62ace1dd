#include "providers/claude/ClaudeLoginLog.h"

#include "core/BoundedFile.h"
#include "core/Log.h"
#include "core/StoredFile.h"
#include "platform/Logging.h"
#include "platform/Paths.h"

#include <QMutex>

#include <exception>

namespace ClaudeLoginLog {

namespace {

QMutex& appendMutex()
{
    static QMutex mutex;
    return mutex;
}

// The existing bytes, at most the tail that a cut would keep once the file is past capacity.
QByteArray readExisting(const QString& file)
{
    try {
        BoundedFile::Handle in = BoundedFile::open(file, BoundedFile::noLimit);
        const qint64 from = in.size() > capacity ? in.size() - keptTail : 0;
        return in.readAt(from, in.size() - from);
    } catch (const std::exception&) {
        return {};  // missing, a link, or unreadable: the log starts afresh
    }
}

} // namespace

QString path()
{
    return platform::dataFolder() + QStringLiteral("/Logs/claude-login.log");
}

QString internetDateTime(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    const int offset = local.offsetFromUtc();
    QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (offset == 0)
        return text + QLatin1Char('Z');
    const int minutes = std::abs(offset) / 60;
    text += offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    text += QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

void append(const QString& line, const QString& file, const QDateTime& date)
{
    qCNotice(Log::usage) << line;

    const QByteArray record = (internetDateTime(date) + QStringLiteral("  ") + line + QLatin1Char('\n')).toUtf8();
    QMutexLocker lock(&appendMutex());

    QByteArray existing = readExisting(file);
    if (existing.size() + record.size() > capacity) {
        existing = existing.right(keptTail);
        const qsizetype newline = existing.indexOf('\n');
        if (newline >= 0)
            existing = existing.mid(newline + 1);
    }
    try {
        StoredFile::ensureFolderOf(file);
        StoredFile::write(file, existing + record);
    } catch (const std::exception&) {
        // a failure is ignored: the line went to the log category above
    }
}

} // namespace ClaudeLoginLog
