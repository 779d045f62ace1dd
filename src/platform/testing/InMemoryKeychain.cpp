#include "platform/testing/InMemoryKeychain.h"

namespace platform {

QByteArray InMemoryKeychain::insert(Item item)
{
    QMutexLocker lock(&m_mutex);
    const QByteArray ref = "mem:" + QByteArray::number(m_nextRef++);
    m_items.append({ref, std::move(item)});
    return ref;
}

QList<InMemoryKeychain::Item> InMemoryKeychain::items() const
{
    QMutexLocker lock(&m_mutex);
    QList<Item> list;
    for (const auto& entry : m_items)
        list.append(entry.second);
    return list;
}

void InMemoryKeychain::failNext(const QString& operation, Status status)
{
    QMutexLocker lock(&m_mutex);
    if (status == Status::Ok)
        m_failures.remove(operation);
    else
        m_failures.insert(operation, status);
}

QStringList InMemoryKeychain::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void InMemoryKeychain::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

void InMemoryKeychain::setNow(const QDateTime& now)
{
    QMutexLocker lock(&m_mutex);
    m_now = now;
}

QDateTime InMemoryKeychain::stamp()
{
    return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
}

std::optional<Keychain::Status> InMemoryKeychain::injected(const QString& operation)
{
    const auto it = m_failures.constFind(operation);
    if (it == m_failures.constEnd())
        return std::nullopt;
    return *it;
}

Keychain::Result<std::vector<Keychain::ItemInfo>> InMemoryKeychain::find(const QString& service,
                                                                         const std::optional<QString>& account)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("find ") + service + (account ? QLatin1Char(' ') + *account : QString()));
    if (const auto status = injected(QStringLiteral("find")))
        return {*status, {}};
    std::vector<ItemInfo> found;
    for (const auto& [ref, item] : m_items) {
        if (item.service == service && (!account || item.account == *account))
            found.push_back({item.service, item.account, item.modifiedAt, ref});
    }
    return {Status::Ok, std::move(found)};
}

Keychain::Result<Keychain::Secret> InMemoryKeychain::readItem(const QByteArray& ref, bool allowPrompt)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("readItem"));
    if (const auto status = injected(QStringLiteral("readItem")))
        return {*status, {}};
    for (const auto& [itemRef, item] : m_items) {
        if (itemRef != ref)
            continue;
        if (item.locked && !allowPrompt)
            return {Status::AccessDenied, {}};
        return {Status::Ok, {item.account, item.secret, item.modifiedAt}};
    }
    return {Status::NotFound, {}};
}

Keychain::Status InMemoryKeychain::add(const QString& service, const QString& account, const QString& label,
                                       const QByteArray& secret, bool allowPrompt)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("add ") + service + QLatin1Char(' ') + account);
    if (const auto status = injected(QStringLiteral("add")))
        return *status;
    for (auto& [ref, item] : m_items) {
        if (item.service == service && item.account == account) {
            if (item.locked && !allowPrompt)
                return Status::AccessDenied;
            item.label = label;
            item.secret = secret;
            item.modifiedAt = stamp();
            return Status::Ok;
        }
    }
    const QByteArray ref = "mem:" + QByteArray::number(m_nextRef++);
    m_items.append({ref, Item{service, account, label, secret, stamp(), false}});
    return Status::Ok;
}

Keychain::Status InMemoryKeychain::update(const QString& service, const QString& account, const QByteArray& secret,
                                          bool allowPrompt)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("update ") + service + QLatin1Char(' ') + account);
    if (const auto status = injected(QStringLiteral("update")))
        return *status;
    bool found = false;
    for (auto& [ref, item] : m_items) {
        if (item.service != service || item.account != account)
            continue;
        if (item.locked && !allowPrompt)
            return Status::AccessDenied;
        item.secret = secret;
        item.modifiedAt = stamp();
        found = true;
    }
    return found ? Status::Ok : Status::NotFound;
}

Keychain::Status InMemoryKeychain::remove(const QString& service, const QString& account)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("remove ") + service + QLatin1Char(' ') + account);
    if (const auto status = injected(QStringLiteral("remove")))
        return *status;
    const qsizetype before = m_items.size();
    m_items.removeIf([&](const auto& entry) { return entry.second.service == service && entry.second.account == account; });
    return m_items.size() < before ? Status::Ok : Status::NotFound;
}

} // namespace platform
