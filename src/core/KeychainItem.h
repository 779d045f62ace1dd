#pragma once

#include "platform/Keychain.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The most recently modified generic-password item of a service.
class KeychainItem {
public:
    struct Match {
        std::optional<QDateTime> modifiedAt;
        std::optional<QString> account;
        QByteArray persistentRef;   // Keychain::readItem() fetches exactly this item
    };

    // Attributes only: never reads a secret and never prompts. Keychain failures, a locked
    // keyring and no items all give none. Latest modification wins (an unknown date counts
    // as the distant past); on equal dates the first one the keychain reported wins.
    // Blocking; any thread.
    static std::optional<Match> newestMatch(platform::Keychain& keychain, const QString& service,
                                            const std::optional<QString>& account = std::nullopt);
};
