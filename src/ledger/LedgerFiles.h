#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Small POSIX file operations of the ledger: our folders 0700, our files 0600.
// Failures throw std::system_error with the errno; reads of the ledger throw StoredFile::Error.
namespace LedgerFiles {

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Creates the folder and any missing parents; folders made here get mode 0700.
void makeFolders(const QString& path);

// The ledger's bytes: none when nothing is at the path; StoredFile::Error(notRegularFile) for a
// link, folder or other non-regular entry; StoredFile::Error(tooLarge) above the cap.
std::optional<QByteArray> readStored(const QString& path, qint64 cap);

// Writes to a temporary file beside the path (mode 0600), syncs it, then renames it over the path.
void writeAtomically(const QString& path, const QByteArray& bytes);

// Copies a file byte for byte to a new file (created exclusively, mode 0600).
void copyExclusive(const QString& source, const QString& destination);

// Whether the path still holds exactly these bytes, or still nothing when expected is none;
// read in small pieces. Throws as readStored does.
bool holds(const QString& path, const std::optional<QByteArray>& expected);

bool exists(const QString& path);

} // namespace LedgerFiles
