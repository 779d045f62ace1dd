#include "providers/claude/ClaudeLoginLog.h"

#include "app/core/Log.h"
#include "platform/Logging.h"
#include "platform/Paths.h"
#include "providers/claude/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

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
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = in.size();
    if (size > capacity && !in.seek(size - keptTail))
        return {};
    return in.readAll();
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

    const QString folder = QFileInfo(file).absolutePath();
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QByteArray existing = readExisting(file);
    if (existing.size() + record.size() > capacity) {
        existing = existing.right(keptTail);
        const qsizetype newline = existing.indexOf('\n');
        if (newline >= 0)
            existing = existing.mid(newline + 1);
    }
    writePrivateFileAtomically(file, existing + record); // a failure is ignored
}

} // namespace ClaudeLoginLog
