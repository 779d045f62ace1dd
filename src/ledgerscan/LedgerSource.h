#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Which line reader a source's transcripts go to.
enum class LedgerSourceKind { claude, codex };

// Where one provider's transcripts are looked for.
struct LedgerSource {
    QString providerID; // "claude", "claude-<slug>", "codex"
    LedgerSourceKind kind;
    QStringList roots; // folders searched recursively
};

// Which file is at a path, and when it last changed, as the listing saw it.
struct LedgerFileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 changed = 0; // the inode's time of change, nanoseconds since 1970
    friend bool operator==(const LedgerFileStamp&, const LedgerFileStamp&) = default;
};

// A source's transcripts as listed, with each one's size at the listing (-1 when it was no
// longer a regular file or could not be looked at) and stamp; and the folders below its roots
// that exist but could not be listed (their transcripts are missing from the listing).
struct LedgerListing {
    QStringList files;
    std::vector<qint64> sizes;
    std::vector<LedgerFileStamp> stamps;
    QStringList unlistable;
};
