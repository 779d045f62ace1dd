#pragma once

#include "ledgerscan/LedgerSource.h"

#include <QByteArray>
#include <QList>

#include <memory>

// Every source's folders, walked once: the listings, made only when asked for, and a digest of
// all of it (every source with its roots, every file's name, as its bytes, size and stamp, every
// folder that could not be read), which the
// note of the last listing keeps. Folders are read on a few threads; what comes out is the same
// however many read them.
class LedgerWalk {
public:
    static LedgerWalk of(const QList<LedgerSource>& sources);

    // One listing per source, in order: the regular "*.jsonl" files below its roots, depth
    // first, names in byte order; hidden entries and links are left out. A root or folder that
    // is there but cannot be read (no permission, not a folder, an I/O error) is named in the
    // listing's unlistable folders; a missing root is no transcripts yet.
    QList<LedgerListing> listings() const;
    QByteArray digest() const; // hex

private:
    struct Tree;
    std::shared_ptr<const Tree> m_tree;
};
