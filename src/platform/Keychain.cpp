#include "platform/Keychain.h"

namespace platform {

Keychain::Result<Keychain::Secret> Keychain::readNewest(const QString& service, const std::optional<QString>& account,
                                                        bool allowPrompt)
{
    const Result<std::vector<ItemInfo>> found = find(service, account);
    if (!found.ok())
        return {found.status, {}};
    const ItemInfo* newest = nullptr;
    for (const ItemInfo& item : found.value) {
        if (!newest)
            newest = &item;
        else if (item.modifiedAt.isValid() && (!newest->modifiedAt.isValid() || item.modifiedAt > newest->modifiedAt))
            newest = &item;
    }
    if (!newest)
        return {Status::NotFound, {}};
    return readItem(newest->ref, allowPrompt);
}

QString Keychain::describe(Status status)
{
    switch (status) {
    case Status::Ok: return QStringLiteral("ok");
    case Status::NotFound: return QStringLiteral("no such item");
    case Status::AccessDenied: return QStringLiteral("access denied or keyring locked");
    case Status::Unavailable: return QStringLiteral("no keyring service available");
    case Status::Failed: return QStringLiteral("keyring failure");
    }
    return QStringLiteral("unknown");
}

} // namespace platform
