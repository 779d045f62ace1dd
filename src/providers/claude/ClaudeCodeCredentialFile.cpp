#include "providers/claude/ClaudeCodeCredentialFile.h"

#include "core/BoundedFile.h"
#include "core/StoredFile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QByteArray kRefPrefix = QByteArrayLiteral("claude-code-file:");

using Status = platform::Keychain::Status;

// The file's state without following a symbolic link at its name.
struct FileState {
    Status status = Status::Failed;
    QDateTime modifiedAt;
};

FileState stateOf(const QString& file)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {Status::NotFound, {}};
        return {errno == EACCES ? Status::AccessDenied : Status::Failed, {}};
    }
    const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    return {Status::Ok, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)};
}

qint64 modifiedNs(const struct stat& info)
{
    return qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

} // namespace

ClaudeCodeCredentialFile::ClaudeCodeCredentialFile(std::shared_ptr<platform::Keychain> inner,
                                                   QHash<QString, QString> filesByService)
    : m_inner(std::move(inner))
    , m_files(std::move(filesByService))
{
}

std::shared_ptr<ClaudeCodeCredentialFile> ClaudeCodeCredentialFile::forProfiles(
    std::shared_ptr<platform::Keychain> inner, const QList<ClaudeProfile>& profiles)
{
    QHash<QString, QString> files;
    for (const ClaudeProfile& profile : profiles)
        files.insert(profile.keychainService(), profile.credentialsFile());
    return std::make_shared<ClaudeCodeCredentialFile>(std::move(inner), std::move(files));
}

platform::Keychain::Result<std::vector<platform::Keychain::ItemInfo>>
ClaudeCodeCredentialFile::find(const QString& service, const std::optional<QString>& account)
{
    const auto file = m_files.constFind(service);
    if (file == m_files.cend())
        return m_inner->find(service, account);
    // The file has no account: a query for a named account finds nothing.
    if (account && !account->isEmpty())
        return {Status::Ok, {}};
    const FileState state = stateOf(*file);
    if (state.status == Status::NotFound)
        return {Status::Ok, {}};
    if (state.status != Status::Ok)
        return {state.status, {}};
    return {Status::Ok, {ItemInfo{service, QString(), state.modifiedAt, kRefPrefix + service.toUtf8()}}};
}

platform::Keychain::Result<platform::Keychain::Secret> ClaudeCodeCredentialFile::readItem(const QByteArray& ref,
                                                                                        bool allowPrompt)
{
    if (!ref.startsWith(kRefPrefix))
        return m_inner->readItem(ref, allowPrompt);
    const QString service = QString::fromUtf8(ref.mid(kRefPrefix.size()));
    const auto file = m_files.constFind(service);
    if (file == m_files.cend())
        return {Status::NotFound, {}};
    const FileState state = stateOf(*file);
    if (state.status != Status::Ok)
        return {state.status, {}};
    try {
        BoundedFile::Handle handle = BoundedFile::open(*file, sizeLimit);
        struct stat info {};
        if (::fstat(handle.fd(), &info) != 0)
            return {Status::Failed, {}};
        QByteArray bytes;
        for (QByteArray piece = handle.read(BoundedFile::chunkSize); !piece.isEmpty();
             piece = handle.read(BoundedFile::chunkSize))
            bytes += piece;
        {
            const QMutexLocker locker(&m_readingsLock);
            m_readings.insert(*file, Reading{info.st_dev, info.st_ino, qint64(info.st_size), modifiedNs(info), bytes});
        }
        return {Status::Ok, Secret{QString(), bytes, state.modifiedAt}};
    } catch (const BoundedFile::Error& error) {
        return {error.failure() == BoundedFile::Failure::unreadable ? Status::AccessDenied : Status::Failed, {}};
    } catch (const std::exception&) {
        return {Status::Failed, {}};
    }
}

Status ClaudeCodeCredentialFile::replace(const QString& file, const QByteArray& secret)
{
    std::optional<Reading> reading;
    {
        const QMutexLocker locker(&m_readingsLock);
        const auto found = m_readings.constFind(file);
        if (found != m_readings.cend())
            reading = *found;
    }
    // Nothing read means nothing to compare with: never write blind into Claude Code's file.
    if (!reading)
        return stateOf(file).status == Status::NotFound ? Status::NotFound : Status::Failed;
    try {
        // Still the file we read, as we read it: its identity, size and time on the open
        // descriptor, then its bytes, then the name still naming that descriptor's file.
        BoundedFile::Handle handle = BoundedFile::open(file, sizeLimit);
        struct stat held {};
        if (::fstat(handle.fd(), &held) != 0)
            return Status::Failed;
        const auto same = [&](const struct stat& info) {
            return info.st_dev == reading->device && info.st_ino == reading->inode
                && qint64(info.st_size) == reading->size && modifiedNs(info) == reading->modifiedNs;
        };
        if (!same(held))
            return Status::Failed;
        StoredFile::verifyUnchanged(file, reading->bytes);
        struct stat named {};
        if (::lstat(QFile::encodeName(file).constData(), &named) != 0 || !same(named))
            return Status::Failed;
        StoredFile::write(file, secret, 0600);
        return Status::Ok;
    } catch (const std::exception&) {
        // Gone or changed under us (a removed file fails to open): leave it as it is.
        return stateOf(file).status == Status::NotFound ? Status::NotFound : Status::Failed;
    }
}

Status ClaudeCodeCredentialFile::add(const QString& service, const QString& account, const QString& label,
                                     const QByteArray& secret, bool allowPrompt)
{
    const auto file = m_files.constFind(service);
    if (file == m_files.cend())
        return m_inner->add(service, account, label, secret, allowPrompt);
    return replace(*file, secret);
}

Status ClaudeCodeCredentialFile::update(const QString& service, const QString& account, const QByteArray& secret,
                                        bool allowPrompt)
{
    const auto file = m_files.constFind(service);
    if (file == m_files.cend())
        return m_inner->update(service, account, secret, allowPrompt);
    return replace(*file, secret);
}

Status ClaudeCodeCredentialFile::remove(const QString& service, const QString& account)
{
    if (m_files.contains(service))
        return Status::Failed;
    return m_inner->remove(service, account);
}
