#include "core/KeychainItem.h"

std::optional<KeychainItem::Match> KeychainItem::newestMatch(platform::Keychain& keychain, const QString& service,
                                                             const std::optional<QString>& account)
{
    const auto found = keychain.find(service, account);
    if (!found.ok())
        return std::nullopt;
    std::optional<Match> best;
    for (const platform::Keychain::ItemInfo& item : found.value) {
        Match match{item.modifiedAt.isValid() ? std::optional(item.modifiedAt) : std::nullopt,
                    item.account.isEmpty() ? std::nullopt : std::optional(item.account), item.ref};
        if (match.persistentRef.isEmpty())
            continue;
        // Replace only when strictly newer: on a tie the first answer wins.
        const QDateTime current = best && best->modifiedAt ? *best->modifiedAt : QDateTime();
        if (!best || (match.modifiedAt && (!current.isValid() || *match.modifiedAt > current)))
            best = std::move(match);
    }
    return best;
}
