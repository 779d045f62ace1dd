#pragma once

#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerSource.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The listing step of a pass: which listed transcripts are read, from which cursor, in which
// groups. A transcript found at a path the ledger has no cursor for may take over the cursor of
// one the pass did not list (a moved rollout, a moved home), so it is counted once.
class LedgerScanPlanner {
public:
    // What the pass does with one listed transcript.
    struct Plan {
        QString file;
        const LedgerSource* source = nullptr;
        std::optional<QString> takesOver; // the path whose cursor this file takes over
        LedgerData::Cursor cursor;        // where reading starts
        qint64 size = -1;                 // as listed
        bool read = true;                 // false when the listed size says there is nothing to read
    };

    // sources and listings (one per source) must outlive the planner and its plans.
    LedgerScanPlanner(const QList<LedgerSource>& sources, const QList<LedgerListing>& listings);

    // The sources in the groups they are read in: all in one group, or each in its own when
    // one's root lies at or below another's (then each is planned after the one before merged).
    static std::vector<std::vector<qsizetype>> sourceGroups(const QList<LedgerSource>& sources);
    // Every listed file of the group's sources with its cursor, in listing order.
    std::vector<Plan> planGroup(const std::vector<qsizetype>& group, const LedgerData& ledger);

    // Whether a pass would find anything to read: a transcript that may have changed since its
    // cursor was stored (no cursor: offset 0), or a Codex rollout without a cursor (it may take
    // over the cursor of a moved one).
    static bool hasNewData(const QMap<QString, LedgerData::Cursor>& cursors, const QList<LedgerSource>& sources,
                           const QList<LedgerListing>& listings);

    // Whether a listed transcript may hold what its cursor has not read: its size differs from
    // the offset, or, at the same size, it is another file or was written since.
    static bool mayHaveChanged(const LedgerData::Cursor& cursor, qint64 size, const LedgerFileStamp& stamp);

private:
    std::optional<QString> findElsewhere(const LedgerSource& source, const QString& file, const LedgerData& ledger);

    const QList<LedgerSource>& m_sources;
    const QList<LedgerListing>& m_listings;
    // The cursors of transcripts that this pass did not list, by file name: a listed file without
    // a cursor of its own may be one of them, found at another path. Made when first needed and
    // shared by the groups of one pass.
    std::optional<QHash<QString, QStringList>> m_elsewhere;
};
