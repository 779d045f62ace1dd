#include "ledgerscan/LedgerListingStamp.h"

#include "core/StoredFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr qint64 noteCap = 4096;

// The ledger as the note names it; empty when it cannot be looked at or the file system keeps
// no birth time.
QJsonObject identityOf(const QString& ledgerPath)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, QFile::encodeName(ledgerPath).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BTIME, &sx) != 0)
        return {};
    if (!(sx.stx_mask & STATX_BTIME) || !S_ISREG(sx.stx_mode))
        return {};
    const auto text = [](quint64 n) { return QString::number(n); };
    QJsonObject identity;
    identity.insert(QStringLiteral("device"), text(quint64(sx.stx_dev_major) << 32 | sx.stx_dev_minor));
    identity.insert(QStringLiteral("inode"), text(sx.stx_ino));
    identity.insert(QStringLiteral("size"), text(sx.stx_size));
    identity.insert(QStringLiteral("born"), QString(text(quint64(sx.stx_btime.tv_sec)) + QLatin1Char('.') + text(sx.stx_btime.tv_nsec)));
    return identity;
}

} // namespace

QString LedgerListingStamp::pathFor(const QString& ledgerPath)
{
    return ledgerPath + QStringLiteral(".listing");
}

bool LedgerListingStamp::holds(const QString& ledgerPath, const QByteArray& listing)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = StoredFile::read(pathFor(ledgerPath), noteCap);
    } catch (...) {
        return false;
    }
    if (!bytes)
        return false;
    const QJsonObject note = QJsonDocument::fromJson(*bytes).object();
    const QJsonObject ledger = identityOf(ledgerPath);
    return !ledger.isEmpty() && note.value(QStringLiteral("ledger")).toObject() == ledger
        && note.value(QStringLiteral("listing")).toString().toLatin1() == listing;
}

void LedgerListingStamp::update(const QString& ledgerPath, const QByteArray& listing, bool caughtUp)
{
    const QString path = pathFor(ledgerPath);
    const QJsonObject ledger = caughtUp ? identityOf(ledgerPath) : QJsonObject{};
    if (ledger.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QJsonObject note;
    note.insert(QStringLiteral("ledger"), ledger);
    note.insert(QStringLiteral("listing"), QString::fromLatin1(listing));
    try {
        StoredFile::write(path, QJsonDocument(note).toJson(QJsonDocument::Compact));
    } catch (...) {
        QFile::remove(path);
    }
}
