#include "ledger/LedgerListingStamp.h"

#include "app/core/StoredFile.h"

#include <QCryptographicHash>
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

void addNumber(QCryptographicHash& hash, qint64 n)
{
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n));
}

void addText(QCryptographicHash& hash, const QString& text)
{
    addNumber(hash, text.size());
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar))));
}

} // namespace

QString LedgerListingStamp::pathFor(const QString& ledgerPath)
{
    return ledgerPath + QStringLiteral(".listing");
}

QByteArray LedgerListingStamp::listingHash(const QList<LedgerScanner::Source>& sources,
                                           const QList<LedgerScanner::Listing>& listings)
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    addNumber(hash, sources.size());
    for (qsizetype s = 0; s < sources.size(); ++s) {
        const LedgerScanner::Source& source = sources[s];
        addText(hash, source.providerID);
        addNumber(hash, qint64(source.kind));
        addNumber(hash, source.roots.size());
        for (const QString& root : source.roots)
            addText(hash, root);
        const LedgerScanner::Listing& listing = listings.value(s);
        addNumber(hash, listing.files.size());
        for (qsizetype i = 0; i < listing.files.size(); ++i) {
            addText(hash, listing.files[i]);
            addNumber(hash, std::size_t(i) < listing.sizes.size() ? listing.sizes[std::size_t(i)] : -2);
        }
    }
    return hash.result().toHex();
}

bool LedgerListingStamp::holds(const QString& ledgerPath, const QList<LedgerScanner::Source>& sources,
                               const QList<LedgerScanner::Listing>& listings)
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
        && note.value(QStringLiteral("listing")).toString().toLatin1() == listingHash(sources, listings);
}

void LedgerListingStamp::update(const QString& ledgerPath, const QList<LedgerScanner::Source>& sources,
                                const QList<LedgerScanner::Listing>& listings, bool caughtUp)
{
    const QString path = pathFor(ledgerPath);
    const QJsonObject ledger = caughtUp ? identityOf(ledgerPath) : QJsonObject{};
    if (ledger.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QJsonObject note;
    note.insert(QStringLiteral("ledger"), ledger);
    note.insert(QStringLiteral("listing"), QString::fromLatin1(listingHash(sources, listings)));
    try {
        StoredFile::write(path, QJsonDocument(note).toJson(QJsonDocument::Compact));
    } catch (...) {
        QFile::remove(path);
    }
}
