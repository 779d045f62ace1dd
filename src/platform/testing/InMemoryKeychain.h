#pragma once

#include "platform/Keychain.h"

#include <QMutex>
#include <QStringList>

namespace platform {

// A keychain in memory for tests: records every call and fails on request.
// Thread-safe, so it can stand in for the real one behind QtConcurrent.
class InMemoryKeychain final : public Keychain {
public:
    struct Item {
        QString service;
        QString account;
        QString label;
        QByteArray secret;
        QDateTime modifiedAt;
        bool locked = false;   // reading or writing it without a prompt fails with AccessDenied
    };

    // Inserts an item as another program would; returns its ref.
    QByteArray insert(Item item);
    QList<Item> items() const;

    // Every later call of the named operation ("find", "readItem", "add", "update",
    // "remove") answers this status; Ok clears it.
    void failNext(const QString& operation, Status status);
    // The calls made so far, as "find service account", "readItem", "add service account", ...
    QStringList calls() const;
    void clearCalls();
    // What the next modification time will be (defaults to the current time).
    void setNow(const QDateTime& now);

    Result<std::vector<ItemInfo>> find(const QString& service, const std::optional<QString>& account) override;
    Result<Secret> readItem(const QByteArray& ref, bool allowPrompt) override;
    Status add(const QString& service, const QString& account, const QString& label, const QByteArray& secret,
               bool allowPrompt) override;
    Status update(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt) override;
    Status remove(const QString& service, const QString& account) override;

private:
    QDateTime stamp();
    std::optional<Status> injected(const QString& operation);

    mutable QMutex m_mutex;
    QList<std::pair<QByteArray, Item>> m_items;
    QHash<QString, Status> m_failures;
    QStringList m_calls;
    QDateTime m_now;
    int m_nextRef = 1;
};

} // namespace platform
