#include "providers/claude/ClaudeKeychain.h"

#include "core/KeychainItem.h"
#include "core/Log.h"
#include "providers/KeychainFailure.h"
#include "usage/UsageProviderError.h"

using Status = platform::Keychain::Status;

const QString ClaudeKeychain::noKeyringHint =
    QStringLiteral("No keyring service is running, so Claude Code's saved login can't be read. Start your "
                   "desktop's keyring (the Secret Service, such as GNOME Keyring or KWallet), then sign in again.");

namespace {

// Claude Code's item: Ok with its newest date, Ok without any item, or the failure.
struct ItemState {
    Status status = Status::Failed;
    bool present = false;
    std::optional<QDateTime> modifiedAt;
    QString account;
};

ItemState claudeItem(platform::Keychain& keychain, const QString& service)
{
    const auto found = keychain.find(service, std::nullopt);
    ItemState state;
    state.status = found.status;
    if (!found.ok())
        return state;
    for (const auto& item : found.value) {
        const bool newer = !state.present
            || (item.modifiedAt.isValid() && (!state.modifiedAt || item.modifiedAt > *state.modifiedAt));
        if (newer) {
            state.modifiedAt = item.modifiedAt.isValid() ? std::optional(item.modifiedAt) : std::nullopt;
            state.account = item.account;
        }
        state.present = true;
    }
    return state;
}

} // namespace

ClaudeKeychain::ClaudeKeychain(QString service, std::shared_ptr<platform::Keychain> keychain,
                               const platform::Clock& clock)
    : m_service(std::move(service))
    , m_keychain(std::move(keychain))
    , m_clock(clock)
    , m_cache([](const ClaudeCredentials& c, const QDateTime& now) { return c.isExpired(now); }, 300, 300)
{
}

ClaudeKeychain::ItemCheck ClaudeKeychain::check()
{
    const ItemState claude = claudeItem(*m_keychain, m_service);
    return {claude.status == Status::Ok && !claude.present, claude.modifiedAt};
}

void ClaudeKeychain::signOut()
{
    deleteMirror();
    m_cache.invalidate();
    reportMissing(true);
}

void ClaudeKeychain::reportMissing(bool missing)
{
    // Not being signed in is a state: told once when it begins, never on each refresh.
    if (m_reportedMissing.exchange(missing) != missing && missing)
        qCInfo(Log::usage, "keyring read failed: no item under %s", qUtf8Printable(m_service));
}

std::optional<QDateTime> ClaudeKeychain::stamp()
{
    const auto match = KeychainItem::newestMatch(*m_keychain, m_service);
    return match ? match->modifiedAt : std::nullopt;
}

ClaudeCredentials ClaudeKeychain::credentials(Source* source, std::optional<QDateTime>* itemStamp)
{
    const ItemState claude = claudeItem(*m_keychain, m_service);
    if (claude.status == Status::Ok && !claude.present) {
        // Claude Code signed out: so are we, whatever the mirror still holds.
        signOut();
        throw UsageProviderError::needsAuth();
    }
    if (claude.present)
        reportMissing(false);
    if (itemStamp)
        *itemStamp = claude.modifiedAt;

    const auto mirror = KeychainItem::newestMatch(*m_keychain, QString::fromLatin1(mirrorService), m_service);
    const std::optional<QDateTime> mirrorStamp = mirror ? mirror->modifiedAt : std::nullopt;
    const bool tryMirror = !claude.modifiedAt || (mirrorStamp && *mirrorStamp >= *claude.modifiedAt);
    if (tryMirror) {
        const std::optional<ClaudeCredentials> m = readMirror();
        if (m && (!m->isExpired(m_clock.now()) || m->refreshToken)) {
            if (source)
                *source = Source::Mirror;
            return *m;
        }
    }

    // The stamp the cache compared, and whether it read the item (rather than answer from
    // memory): only a login just read is mirrored, so the mirror never carries an older one.
    std::optional<QDateTime> readAt;
    bool readNow = false;
    const ClaudeCredentials c = m_cache.value(
        m_clock.now(),
        [this, &readAt] {
            readAt = stamp();
            return readAt;
        },
        [this, &readNow] {
            readNow = true;
            return readItem();
        });
    if (itemStamp && readAt)
        *itemStamp = readAt;
    if (readNow && writeMirror(c) && stamp() != readAt) {
        // Claude Code wrote its item while we mirrored the old one: a mirror dated after that
        // write would pass for the newer login.
        deleteMirror();
    }
    if (source)
        *source = Source::ClaudeCode;
    return c;
}

ClaudeCredentials ClaudeKeychain::readItem()
{
    const auto match = KeychainItem::newestMatch(*m_keychain, m_service);
    if (!match) {
        reportMissing(true);
        throw UsageProviderError::needsAuth();
    }
    reportMissing(false);
    const auto secret = m_keychain->readItem(match->persistentRef, true);
    if (!secret.ok()) {
        qCWarning(Log::usage, "keyring read of %s failed: %s", qUtf8Printable(m_service),
                  qUtf8Printable(platform::Keychain::describe(secret.status)));
        throw keychainFailure(secret.status, noKeyringHint);
    }
    const std::optional<ClaudeCredentials> decoded = ClaudeCredentials::decode(secret.value.secret);
    if (!decoded)
        throw UsageProviderError::needsAuth();
    return *decoded;
}

std::optional<ClaudeCredentials> ClaudeKeychain::readMirror()
{
    const auto secret = m_keychain->readNewest(QString::fromLatin1(mirrorService), m_service, false);
    if (!secret.ok())
        return std::nullopt;
    return ClaudeCredentials::decode(secret.value.secret);
}

bool ClaudeKeychain::writeMirror(const ClaudeCredentials& credentials)
{
    const std::optional<QByteArray> data = credentials.serialized();
    if (!data)
        return false;
    const QString service = QString::fromLatin1(mirrorService);
    const Status updated = m_keychain->update(service, m_service, *data, false);
    if (updated == Status::Ok)
        return true;
    if (updated == Status::NotFound) {
        const Status added = m_keychain->add(service, m_service, QString::fromUtf8(mirrorLabel), *data, false);
        if (added == Status::Ok)
            return true;
        qCWarning(Log::usage, "mirror add failed: %s", qUtf8Printable(platform::Keychain::describe(added)));
        return false;
    }
    qCWarning(Log::usage, "mirror write failed: %s", qUtf8Printable(platform::Keychain::describe(updated)));
    return false;
}

void ClaudeKeychain::deleteMirror()
{
    m_keychain->remove(QString::fromLatin1(mirrorService), m_service); // a missing item is no error
}

ClaudeKeychain::WriteBack ClaudeKeychain::writeBack(const ClaudeCredentials& credentials,
                                                    const ClaudeCredentials& basis)
{
    const std::optional<QByteArray> data = credentials.serialized();
    if (!data)
        return WriteBack::failed;
    // What Claude Code's item holds now: gone, still the renewal's basis, or something else.
    const auto compare = [this, &basis]() -> std::optional<WriteBack> {
        const ItemState claude = claudeItem(*m_keychain, m_service);
        if (claude.status == Status::Ok && !claude.present)
            return WriteBack::changed;
        if (claude.status != Status::Ok)
            return WriteBack::failed;
        try {
            if (readItem().raw != basis.raw)
                return WriteBack::changed;
        } catch (const std::exception&) {
            return WriteBack::failed;
        }
        return std::nullopt;
    };
    const auto logFailure = [](const char* why) { qCWarning(Log::usage, "keyring write-back failed: %s", why); };

    if (const std::optional<WriteBack> before = compare()) {
        logFailure(*before == WriteBack::changed ? "changed_since_read" : "unreadable");
        return *before;
    }
    const ItemState claude = claudeItem(*m_keychain, m_service);
    const Status status = m_keychain->update(m_service, claude.account, *data, true);
    if (status == Status::Ok)
        return WriteBack::written;
    // Refused: Claude Code may have written (or removed) its login just before the replace.
    if (compare() == WriteBack::changed) {
        logFailure("changed_since_read");
        return WriteBack::changed;
    }
    logFailure(qUtf8Printable(platform::Keychain::describe(status)));
    return WriteBack::failed;
}
