#pragma once

#include "platform/Keychain.h"
#include "providers/claude/ClaudeProfiles.h"

#include <QHash>

#include <memory>

// On Linux Claude Code keeps its login as ".credentials.json" in the profile's configuration
// folder, not in a keyring. This keychain routes the service names of Claude Code's items
// ("Claude Code-credentials" and each profile's suffixed name) to those files and every
// other service to the wrapped keychain.
//
// For a routed service: find() reports the file as one item dated by its modification time
// (none when the file is missing); readItem() reads it (a regular file, no symbolic link,
// at most 1 MiB); update() and add() replace it atomically with mode 0600 but only when it
// exists (a login the user removed is never re-created); remove() refuses (Claude Code's
// login belongs to Claude Code).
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
    Status replace(const QString& file, const QByteArray& secret);

    std::shared_ptr<platform::Keychain> m_inner;
    QHash<QString, QString> m_files;
};
