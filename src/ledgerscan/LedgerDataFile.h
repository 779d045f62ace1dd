#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The ledger's bytes as a pass reads them: the file mapped into memory rather than copied, so
// a pass that adds a few lines touches only the pages it looks at, and what the pass needs to
// tell, before it writes, that the path still names that file as it was read.
//
// A mapped file changed in place would show the change in the bytes themselves, so "as it was
// read" is the file's identity: device, inode, size and modification and change times, any
// write or rename changing one of them. That holds only when the change time lies before the
// current clock tick (a write within the tick of the last one could keep it): a file changed
// that recently is read into memory instead and compared byte for byte, as StoredFile does.
// A mapped file cut short meanwhile reads as zeros past its new end instead of stopping the
// process, and counts as changed.
class LedgerDataFile {
public:
    // Nothing when nothing is at the path; StoredFile::read's failures otherwise (not a
    // regular file, above the cap).
    static std::optional<LedgerDataFile> read(const QString& path, qint64 cap);

    LedgerDataFile(LedgerDataFile&& other) noexcept;
    LedgerDataFile& operator=(LedgerDataFile&& other) noexcept;
    ~LedgerDataFile();

    // Valid while this lives (a mapping's bytes have no capacity to spare: a parser that
    // needs room after them copies them).
    const QByteArray& bytes() const;
    bool isMapped() const;

    // Throws StoredFile::Error(changedSinceRead) unless the path still names the file read,
    // unchanged (Error(notRegularFile) when something else is there now).
    void verifyUnchanged(const QString& path) const;

private:
    struct State;
    explicit LedgerDataFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
