#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

// Generic-password items, each with a service and an account (the Secret Service
// attributes "service" and "username"), the secret bytes and a modification time.
//
// Every call is blocking: production callers run it off the GUI thread.
// Nothing here ever logs a secret.
class Keychain {
public:
    enum class Status {
        Ok,
        NotFound,        // no such item
        AccessDenied,    // locked and not unlocked, prompt dismissed, or refused
        Unavailable,     // no keychain service reachable right now
        Failed,          // any other failure
    };

    // One item's attributes; never its secret.
    struct ItemInfo {
        QString service;
        QString account;          // empty when the item carries none
        QDateTime modifiedAt;     // invalid when unknown
        QByteArray ref;           // identifies exactly this item for readItem()
    };

    struct Secret {
        QString account;
        QByteArray secret;
        QDateTime modifiedAt;
    };

    template <typename T>
    struct Result {
        Status status = Status::Failed;
        T value{};
        bool ok() const { return status == Status::Ok; }
    };

    virtual ~Keychain() = default;

    // The items of a service (and of an account when given), attributes only.
    // Never unlocks and never prompts. No items is Ok with an empty list.
    virtual Result<std::vector<ItemInfo>> find(const QString& service, const std::optional<QString>& account) = 0;

    // The secret of the item find() reported. allowPrompt false: a locked item fails
    // with AccessDenied instead of asking the user to unlock.
    virtual Result<Secret> readItem(const QByteArray& ref, bool allowPrompt) = 0;

    // Adds an item; an existing item of the same service and account is replaced.
    virtual Status add(const QString& service, const QString& account, const QString& label,
                       const QByteArray& secret, bool allowPrompt) = 0;
    // Replaces the secret of the existing item; NotFound when there is none.
    virtual Status update(const QString& service, const QString& account, const QByteArray& secret,
                          bool allowPrompt) = 0;
    // Deletes every item of the service and account; NotFound when there was none.
    virtual Status remove(const QString& service, const QString& account) = 0;

    // The newest item of a service (optionally of one account), with its secret:
    // find(), then readItem() of the item with the latest modification time
    // (an unknown time counts as the distant past; on a tie the first found wins).
    Result<Secret> readNewest(const QString& service, const std::optional<QString>& account, bool allowPrompt);

    // A short lower-case text for a status, for log lines.
    static QString describe(Status status);
};

} // namespace platform
