#include "ledger/LedgerStoreRead.h"

#include "core/BoundedFile.h"
#include "core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The modification date of the path itself: a final symbolic link is not followed.
QDateTime modificationDate(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QStringList damagedCopiesBeside(const QString& path)
{
    const QFileInfo file(path);
    const QString prefix = file.completeBaseName() + QLatin1Char('.') + QString::fromLatin1(LedgerData::damagedLabel)
        + QLatin1Char('-');
    QStringList names;
    for (const QString& name : file.dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (name.startsWith(prefix))
            names.append(name);
    }
    return names;
}

LedgerStore::Failure readFailure(LedgerStore::Failure::Kind kind)
{
    return LedgerStore::Failure{kind, 0};
}

} // namespace

LedgerRead LedgerRead::load(const QString& path, const QDateTime& now, const LedgerCalendar& calendar)
{
    LedgerRead read;
    try {
        const std::optional<QByteArray> bytes = StoredFile::read(path);
        if (bytes) {
            // The summary needs the days only: the seen ids (most of the file) are checked, not kept.
            const LedgerData ledger = LedgerData::loadWithoutSeen(*bytes);
            read.summary = LedgerSummary::build(ledger.days, now, calendar);
            read.unreadable = ledger.unreadable;
            read.rebuiltFrom = ledger.rebuiltFrom;
        }
    } catch (const DecodingError&) {
        read.failure = readFailure(LedgerStore::Failure::Kind::Damaged);
    } catch (const StoredFile::Error& error) {
        switch (error.failure()) {
        case StoredFile::Failure::newerVersion:
            read.failure = readFailure(LedgerStore::Failure::Kind::NewerVersion);
            break;
        case StoredFile::Failure::notRegularFile:
            read.failure = LedgerStore::Failure{LedgerStore::Failure::Kind::NotRegularFile, 0, {path}};
            break;
        case StoredFile::Failure::tooLarge:
            read.failure = LedgerStore::Failure{LedgerStore::Failure::Kind::TooLarge, 0, {path}};
            break;
        default:
            read.failure = readFailure(LedgerStore::Failure::Kind::ReadFailed);
        }
    } catch (const BoundedFile::Error& error) {
        read.failure = error.failure() == BoundedFile::Failure::tooLarge
            ? LedgerStore::Failure{LedgerStore::Failure::Kind::TooLarge, 0, {path}}
            : readFailure(LedgerStore::Failure::Kind::ReadFailed);
    } catch (...) {
        read.failure = readFailure(LedgerStore::Failure::Kind::ReadFailed);
    }
    if (!read.failure)
        read.modified = modificationDate(path);
    read.damagedCopies = damagedCopiesBeside(path);
    return read;
}
