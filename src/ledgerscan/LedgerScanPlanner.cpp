#include "ledgerscan/LedgerScanPlanner.h"

#include <QFileInfo>
#include <QSet>

LedgerScanPlanner::LedgerScanPlanner(const QList<LedgerSource>& sources, const QList<LedgerListing>& listings)
    : m_sources(sources), m_listings(listings)
{
}

bool LedgerScanPlanner::mayHaveChanged(const LedgerData::Cursor& cursor, qint64 size, const LedgerFileStamp& stamp)
{
    // What a reader passes over (gone since the listing, no longer a regular file) is no news.
    if (size < 0)
        return false;
    if (quint64(size) != cursor.offset)
        return true;
    // The same size: another file at the path, or the same one written since, is looked at
    // (a cursor of an older ledger knows no file: the size alone tells).
    return cursor.file
        && (cursor.file->device != stamp.device || cursor.file->inode != stamp.inode || cursor.file->changed != stamp.changed);
}

bool LedgerScanPlanner::hasNewData(const QMap<QString, LedgerData::Cursor>& cursors,
                                   const QList<LedgerSource>& sources, const QList<LedgerListing>& listings)
{
    for (qsizetype s = 0; s < sources.size(); ++s) {
        const LedgerListing& listing = listings[s];
        for (qsizetype i = 0; i < listing.files.size(); ++i) {
            const auto cursor = cursors.constFind(listing.files[i]);
            if (cursor == cursors.cend() && sources[s].kind == LedgerSourceKind::codex)
                return true;
            if (mayHaveChanged(cursor == cursors.cend() ? LedgerData::Cursor{} : *cursor, listing.sizes[std::size_t(i)],
                               listing.stamps[std::size_t(i)]))
                return true;
        }
    }
    return false;
}

std::vector<std::vector<qsizetype>> LedgerScanPlanner::sourceGroups(const QList<LedgerSource>& sources)
{
    // The sources are read by one pool, one after the other in the merge, so no pool drains
    // and fills again between them. Only sources that could list the same file (a root at or
    // below another's) go one at a time: each must then be planned after the one before it
    // was merged.
    std::vector<std::vector<qsizetype>> groups;
    bool overlapping = false;
    for (qsizetype a = 0; a < sources.size() && !overlapping; ++a) {
        for (qsizetype b = 0; b < sources.size() && !overlapping; ++b) {
            for (const QString& ra : sources[a].roots) {
                for (const QString& rb : sources[b].roots) {
                    if (a != b && (ra == rb || rb.startsWith(ra + QLatin1Char('/'))))
                        overlapping = true;
                }
            }
        }
    }
    for (qsizetype s = 0; s < sources.size(); ++s) {
        if (overlapping || groups.empty())
            groups.emplace_back();
        groups.back().push_back(s);
    }
    return groups;
}

// A transcript found at a path the ledger has no cursor for may be one it already read, found
// elsewhere: Codex moves finished rollouts from "sessions" to "archived_sessions", and a moved
// home or a changed mount point puts every transcript at a new path. Such a file takes over the
// cursor of a file this pass did not list (so it is counted once): for Codex one of the same
// name (a rollout's name holds its id), for Claude Code one whose path ends the same from the
// root on (the project folder and the session's id). Who takes over what is settled first, in
// listing order, so every file can be read from its cursor at once; the takeover itself happens
// when the file's lines are merged.
std::optional<QString> LedgerScanPlanner::findElsewhere(const LedgerSource& source, const QString& file,
                                                        const LedgerData& ledger)
{
    if (ledger.cursors.isEmpty())
        return std::nullopt;
    if (!m_elsewhere) {
        QSet<QString> listed;
        for (const LedgerListing& listing : m_listings) {
            for (const QString& path : listing.files)
                listed.insert(path);
        }
        m_elsewhere.emplace();
        for (auto it = ledger.cursors.cbegin(); it != ledger.cursors.cend(); ++it) {
            if (!listed.contains(it.key()))
                (*m_elsewhere)[QFileInfo(it.key()).fileName()].append(it.key());
        }
    }
    const auto candidates = m_elsewhere->constFind(QFileInfo(file).fileName());
    if (candidates == m_elsewhere->cend())
        return std::nullopt;
    QString tail;
    if (source.kind == LedgerSourceKind::claude) {
        for (const QString& root : source.roots) {
            if (file.startsWith(root + QLatin1Char('/'))) {
                tail = file.mid(root.size());
                break;
            }
        }
        if (tail.isEmpty())
            return std::nullopt;
    }
    for (const QString& old : *candidates) {
        if (old != file && ledger.cursors.contains(old) && (tail.isEmpty() || old.endsWith(tail)))
            return old;
    }
    return std::nullopt;
}

std::vector<LedgerScanPlanner::Plan> LedgerScanPlanner::planGroup(const std::vector<qsizetype>& group,
                                                                  const LedgerData& ledger)
{
    std::vector<Plan> plans;
    std::size_t listed = 0;
    for (const qsizetype s : group)
        listed += std::size_t(m_listings[s].files.size());
    plans.reserve(listed);
    for (const qsizetype s : group) {
        const LedgerSource& source = m_sources[s];
        const LedgerListing& listing = m_listings[s];
        for (qsizetype i = 0; i < listing.files.size(); ++i) {
            const QString& file = listing.files[i];
            Plan plan{file, &source, std::nullopt, {}};
            // One search per listed file: most have their cursor.
            const auto own = ledger.cursors.constFind(file);
            if (own != ledger.cursors.cend()) {
                plan.cursor = *own;
            } else {
                plan.takesOver = findElsewhere(source, file, ledger);
                if (plan.takesOver) {
                    // Taken once: the next file of that name looks no further than the rest.
                    QStringList& names = (*m_elsewhere)[QFileInfo(*plan.takesOver).fileName()];
                    names.removeOne(*plan.takesOver);
                    plan.cursor = ledger.cursors.value(*plan.takesOver);
                }
            }
            // A file that was not regular, or that did not change since its cursor was stored,
            // would not even be opened: it is not handed to a reader at all.
            const qint64 size = listing.sizes[std::size_t(i)];
            plan.size = size;
            plan.read = mayHaveChanged(plan.cursor, size, listing.stamps[std::size_t(i)]);
            plans.push_back(std::move(plan));
        }
    }
    return plans;
}
