#pragma once

#include <QByteArray>
#include <QString>

// What lets a pass that finds nothing new end without reading the ledger: beside the ledger,
// a note of the transcripts' listing (every source, every file with its size and stamp: the
// digest of a LedgerWalk) that the ledger's cursors had fully read, and of which ledger that was (device,
// inode, size, birth time: a pass that writes the ledger renames a new file over it, so every
// write changes them; touching the file after a quiet pass does not). A pass whose listing and ledger
// match the note would find nothing new, since that depends on nothing else.
//
// The note is written only together with the ledger, and only when the pass read everything
// its listing showed (no time budget cut it short, no line was still being written, nothing
// was left unread or unused); a
// missing, unreadable or stale note only means the pass looks at the ledger itself.
class LedgerListingStamp {
public:
    static QString pathFor(const QString& ledgerPath);

    // Whether the note beside the ledger names this ledger and this listing (a walk's digest).
    static bool holds(const QString& ledgerPath, const QByteArray& listing);

    // After the ledger was written: notes the listing when caughtUp, else removes any note.
    // Failing to write the note costs only speed, so it never fails the pass.
    static void update(const QString& ledgerPath, const QByteArray& listing, bool caughtUp);
};
