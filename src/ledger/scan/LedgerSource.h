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

// A source's transcripts as listed, with each one's size at the listing (-1 when it was no
// longer a regular file or could not be looked at).
struct LedgerListing {
    QStringList files;
    std::vector<qint64> sizes;
};
