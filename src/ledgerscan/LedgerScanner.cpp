#include "ledgerscan/LedgerScanner.h"

#include "core/BoundedFile.h"
#include "core/StoredFile.h"
#include "ledgerscan/LedgerDataFile.h"
#include "ledgerscan/LedgerGroupReader.h"
#include "ledgerscan/LedgerListingStamp.h"
#include "ledgerscan/LedgerRecorder.h"
#include "ledgerscan/LedgerScanPlanner.h"
#include "ledgerscan/LedgerWalk.h"
#include "platform/Clock.h"
#include "claudeprofiles/ClaudeProfiles.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Where the replaced versions of the ledger go, and which files there are its backups.
StoredFile::Backups ledgerBackups(const QString& ledgerPath, const platform::Clock& clock)
{
    StoredFile::Backups backups;
    backups.folder = QFileInfo(ledgerPath).path() + QStringLiteral("/Backups");
    backups.prefix = QStringLiteral("ledger");
    backups.isBackup = [](const QString& name) {
        return name.startsWith(QLatin1String("ledger-")) && QFileInfo(name).suffix() == QLatin1String("json");
    };
    backups.age = StoredFile::Backups::Age::created;
    backups.keep = LedgerScanner::backupsKept;
    backups.clock = &clock;
    return backups;
}

// Whether anything is at the path, a symbolic link included.
bool itemExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Whether a real folder is at the path (not a link to one).
bool isFolder(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void touch(const QString& path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

} // namespace

QList<LedgerScanner::Source> LedgerScanner::sources(const QList<ClaudeProfile>& profiles, const QString& home)
{
    QList<Source> result;
    for (const ClaudeProfile& profile : profiles)
        result.append({profile.id(), Kind::claude, {profile.configDirectory() + QStringLiteral("/projects")}});
    result.append({QStringLiteral("codex"), Kind::codex,
                   {home + QStringLiteral("/.codex/sessions"), home + QStringLiteral("/.codex/archived_sessions")}});
    return result;
}

bool LedgerScanner::scanSources(const QList<Source>& sources, const QList<Listing>& listings, LedgerData& ledger,
                                const Options& options, qint64 startedMs, qint64 bookedSince)
{
    LedgerRecorder recorder;
    recorder.bookedSince = bookedSince;
    // Folders that could not be listed are named first: their transcripts are missing.
    for (const Listing& listing : listings)
        recorder.unreadable.append(listing.unlistable);
    LedgerScanPlanner planner(sources, listings);
    LedgerGroupReader reader(recorder, options, startedMs);
    for (const std::vector<qsizetype>& group : LedgerScanPlanner::sourceGroups(sources)) {
        if (!reader.read(planner.planGroup(group, ledger), ledger))
            break;
    }
    if (recorder.failure)
        throw LedgerScanError(*recorder.failure);
    if (ledger.unreadable != recorder.unreadable) {
        ledger.unreadable = recorder.unreadable;
        return true;
    }
    return recorder.changed;
}

void LedgerScanner::runLocked(const QString& ledgerPath, const QList<Source>& sources, const platform::Clock& clock,
                              const Options& options)
{
    StoredFile::ensureFolderOf(ledgerPath);
    const StoredFile::Lock lock = StoredFile::lock(ledgerPath);
    update(ledgerPath, sources, clock, options);
}

void LedgerScanner::update(const QString& ledgerPath, const QList<Source>& sources, const platform::Clock& clock,
                           const Options& options)
{
    const qint64 startedMs = LedgerGroupReader::monotonicMs();
    // A worker killed while writing leaves its temporary files behind (the ledger's and the
    // listing note's); under the lock none is live.
    StoredFile::removeTemporaries(ledgerPath);
    StoredFile::removeTemporaries(LedgerListingStamp::pathFor(ledgerPath));
    const LedgerWalk walked = LedgerWalk::of(sources);
    const QByteArray listed = walked.digest();
    // Most passes find nothing new. When the listing is the one the ledger was last written
    // for, having read all of it, the ledger is not even read.
    if (options.quickLook && LedgerListingStamp::holds(ledgerPath, listed)) {
        touch(ledgerPath);
        return;
    }
    const QList<Listing> listings = walked.listings();
    bool unlistable = false;
    for (const Listing& listing : listings)
        unlistable = unlistable || !listing.unlistable.isEmpty();
    // Before the ledger, which may refer to its bytes.
    std::optional<LedgerDataFile> read = LedgerDataFile::read(ledgerPath, LedgerData::sizeCap);
    // With no ledger before this pass, what it writes comes from the transcripts alone: a crash
    // that lost it would lose nothing the next pass does not read again.
    const bool firstOfItsKind = !read;
    LedgerData ledger;
    bool migrated = false;
    bool seenLoaded = false;
    bool restored = false;
    LedgerData::SeenText seen;
    if (read) {
        // A pass mostly adds a few ids to the seen set, most of the ledger's bytes: a file as
        // this program writes it keeps that array where it lies, looked up and written back
        // as it is. Any other file is checked whole (the same failures as a full load), its
        // seen ids only walked over until they are needed.
        if (std::optional<LedgerData> asWritten = LedgerData::loadAsWritten(read->bytes())) {
            ledger = std::move(*asWritten);
            seenLoaded = true;
        } else {
            try {
                ledger = LedgerData::loadWithoutSeen(read->bytes(), &seen);
            } catch (const DecodingError&) {
                // A file that is no longer a ledger (cut short, overwritten, not JSON) would fail
                // every pass from now on: it is kept aside, named as damaged, and the history
                // starts again from the newest backup that still reads (the transcripts then
                // add what came after it), else afresh from the transcripts alone.
                StoredFile::setAside(ledgerPath, QString::fromLatin1(LedgerData::damagedLabel), clock);
                read.reset();
                ledger = restoreFromBackups(ledgerPath, clock);
                restored = true;
            }
        }
    }
    if (read) {
        migrated = ledger.version == 1;
        // What could not be read or used last time is looked at again, as is what cannot be
        // listed now: only a pass over all of it may end well.
        if (!migrated && options.quickLook && !unlistable && ledger.unreadable.isEmpty()
            && !LedgerScanPlanner::hasNewData(ledger.cursors, sources, listings)) {
            touch(ledgerPath);
            return;
        }
        if (migrated)
            ledger = rebuild(ledger.version, ledger.days, ledgerPath, sources, bookedSince(clock));
        else if (!seenLoaded)
            LedgerData::loadSeen(seen, ledger.seen);
    }
    // A version-2 ledger becomes the current one as it is: what it counted stays counted.
    bool changed = !read || migrated || ledger.version < LedgerData::currentVersion;
    ledger.version = LedgerData::currentVersion;
    if (!restored)
        ledger.rebuiltFrom.reset(); // told once, by the pass that rebuilt
    const qint64 since = bookedSince(clock);
    if (!migrated && scanSources(sources, listings, ledger, options, startedMs, since))
        changed = true;
    // Replies older than that are not written on any more.
    ledger.booked.removeIf([&](const auto& entry) { return entry.value().date < since; });
    // A backups folder that is a file or a link takes no backup: the ledger is written without
    // one (its write replaces it whole or not at all) and the folder is named, so the pass does
    // not end well until it is a folder again.
    const StoredFile::Backups backups = ledgerBackups(ledgerPath, clock);
    const bool backupsUsable = !itemExists(backups.folder) || isFolder(backups.folder);
    if (!backupsUsable && !ledger.unreadable.contains(backups.folder)) {
        ledger.unreadable.append(backups.folder);
        changed = true;
    }
    // What could not be read or used fails the pass once what the rest gave is saved.
    const auto finish = [&] {
        if (!ledger.unreadable.isEmpty())
            throw LedgerScanError(LedgerScanFailure::unreadableSource);
    };

    if (read)
        read->verifyUnchanged(ledgerPath);
    else
        StoredFile::verifyUnchanged(ledgerPath, std::nullopt);

    // A pass that found nothing new keeps the file and its backups as they are (so twenty
    // quiet passes cannot rotate the good copies out); only the file's date marks the pass.
    if (!changed) {
        touch(ledgerPath);
        return finish();
    }
    ledger.validate();
    const LedgerData::Encoded encoded = ledger.encodeInPieces();
    if (encoded.size() > LedgerData::sizeCap)
        throw StoredFile::Error(StoredFile::Failure::tooLarge);
    if (read && encoded.equals(read->bytes())) {
        touch(ledgerPath);
        return finish();
    }
    StoredFile::ensureFolderOf(ledgerPath);
    const QByteArrayView pieces[] = {encoded.head, encoded.base, encoded.tail};
    StoredFile::replace(ledgerPath, pieces, backupsUsable ? std::optional(backups) : std::nullopt,
                        firstOfItsKind ? platform::WriteSync::skipped : platform::WriteSync::beforeRename);
    LedgerListingStamp::update(ledgerPath, listed,
                               ledger.unreadable.isEmpty() && !LedgerScanPlanner::hasNewData(ledger.cursors, sources, listings));
    finish();
}

LedgerData LedgerScanner::restoreFromBackups(const QString& ledgerPath, const platform::Clock& clock)
{
    const StoredFile::Backups backups = ledgerBackups(ledgerPath, clock);
    for (const QString& backup : StoredFile::listBackups(backups)) {
        try {
            const std::optional<QByteArray> bytes = StoredFile::read(backup, LedgerData::sizeCap);
            if (!bytes)
                continue;
            LedgerData ledger = LedgerData::load(*bytes);
            // A version-1 backup has no cursors to go on from: the transcripts alone do better.
            if (ledger.version < 2)
                continue;
            ledger.unreadable.clear();
            ledger.rebuiltFrom = QFileInfo(backup).fileName();
            return ledger;
        } catch (...) {
            // Damaged too, or from a newer version: the next older one.
        }
    }
    LedgerData fresh;
    fresh.rebuiltFrom = QString();
    return fresh;
}

qint64 LedgerScanner::bookedSince(const platform::Clock& clock)
{
    return clock.now().toSecsSinceEpoch() - LedgerData::bookedDays * 24 * 60 * 60;
}

LedgerData LedgerScanner::rebuild(qint64 version, const QMap<QString, QMap<QString, LedgerDay>>& days,
                                  const QString& ledgerPath, const QList<Source>& sources, qint64 bookedSince)
{
    const QString copy = QFileInfo(ledgerPath).path() + QStringLiteral("/ledger.v") + QString::number(version) + QStringLiteral(".json");
    if (!itemExists(copy))
        BoundedFile::copy(ledgerPath, copy, LedgerData::sizeCap);

    // The whole history is read again; no time budget, since a cut-off rescan merged with
    // the old days would count the unread part twice later.
    LedgerData fresh;
    scanSources(sources, LedgerWalk::of(sources).listings(), fresh, {}, LedgerGroupReader::monotonicMs(), bookedSince);
    for (auto provider = days.cbegin(); provider != days.cend(); ++provider) {
        QMap<QString, LedgerDay>& target = fresh.days[provider.key()];
        for (auto day = provider->cbegin(); day != provider->cend(); ++day) {
            if (!target.contains(day.key()))
                target.insert(day.key(), day.value());
        }
        if (target.isEmpty())
            fresh.days.remove(provider.key());
    }
    return fresh;
}

