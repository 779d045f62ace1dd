#pragma once

#include "platform/Keychain.h"
#include "claudeprofiles/ClaudeProfiles.h"

#include <QHash>
#include <QMutex>

#include <memory>

#include <sys/types.h>

// On Linux Claude Code keeps its login as ".credentials.json" in the profile's configuration
// folder, not in a keyring. This keychain routes the service names of Claude Code's items
// ("Claude Code-credentials" and each profile's suffixed name) to those files and every
// other service to the wrapped keychain.
//
// For a routed service: find() reports the file as one item dated by its modification time
// (none when the file is missing); readItem() reads it (a regular file, no symbolic link,
// at most 1 MiB) and remembers what it read; update() and add() replace it atomically with
// mode 0600, but only when it still holds what was last read (same file, size, modification
// time and bytes, checked on an open descriptor just before the replace): a file Claude Code
// rewrote meanwhile is kept (Failed) and one the user removed is never re-created (NotFound).
// remove() refuses (Claude Code's login belongs to Claude Code).
class ClaudeCodeCredentialFile final : public platform::Keychain {
public:
    static constexpr qint64 sizeLimit = 1'048'576;

    ClaudeCodeCredentialFile(std::shared_ptr<platform::Keychain> inner, QHash<QString, QString> filesByService);
    // Routes every profile's Claude Code service to its ".credentials.json".
    static std::shared_ptr<ClaudeCodeCredentialFile> forProfiles(std::shared_ptr<platform::Keychain> inner,
                                                                 const QList<ClaudeProfile>& profiles);

    Result<std::vector<ItemInfo>> find(const QString& service, const std::optional<QString>& account) override;
    Result<Secret> readItem(const QByteArray& ref, bool allowPrompt) override;
    Status add(const QString& service, const QString& account, const QString& label, const QByteArray& secret,
               bool allowPrompt) override;
    Status update(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt) override;
    Status remove(const QString& service, const QString& account) override;

private:
    // What readItem() last saw of a file.
    struct Reading {
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        QByteArray bytes;
    };

    Status replace(const QString& file, const QByteArray& secret);

    std::shared_ptr<platform::Keychain> m_inner;
    QHash<QString, QString> m_files;
    QMutex m_readingsLock;
    QHash<QString, Reading> m_readings; // by file
};
