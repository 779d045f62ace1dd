#pragma once

#include "platform/Keychain.h"

namespace platform {

// The Secret Service (gnome-keyring, KWallet's bridge, KeePassXC) through libsecret.
// Items use the schema "org.freedesktop.Secret.Generic" with the attributes "service"
// and "username", the convention other tools' keyring libraries follow on Linux.
class SecretServiceKeychain final : public Keychain {
public:
    SecretServiceKeychain();
    ~SecretServiceKeychain() override;

    // True when a Secret Service answers on the session bus.
    static bool isReachable();

    Result<std::vector<ItemInfo>> find(const QString& service, const std::optional<QString>& account) override;
    Result<Secret> readItem(const QByteArray& ref, bool allowPrompt) override;
    Status add(const QString& service, const QString& account, const QString& label, const QByteArray& secret,
               bool allowPrompt) override;
    Status update(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt) override;
    Status remove(const QString& service, const QString& account) override;
};

} // namespace platform
