#include "platform/SecretServiceKeychain.h"

// secret_item_new_for_dbus_path_sync lives in the "unstable" part of libsecret, which
// has kept its ABI since 0.18.
#define SECRET_WITH_UNSTABLE 1
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <vector>

#include <memory>

namespace platform {
namespace {

const SecretSchema* genericSchema()
{
    // DONT_MATCH_NAME: items other tools wrote under their own schema name still match
    // on "service" and "username".
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { if (error) g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer object) const { if (object) g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct HashUnref {
    void operator()(GHashTable* table) const { if (table) g_hash_table_unref(table); }
};
using HashPtr = std::unique_ptr<GHashTable, HashUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { if (value) secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

Keychain::Status statusOf(const GError* error)
{
    if (!error)
        return Keychain::Status::Failed;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED: return Keychain::Status::AccessDenied;
        case SECRET_ERROR_NO_SUCH_OBJECT: return Keychain::Status::NotFound;
        default: return Keychain::Status::Failed;
        }
    }
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        return Keychain::Status::AccessDenied;
    if (error->domain == G_DBUS_ERROR) {
        if (error->code == G_DBUS_ERROR_ACCESS_DENIED || error->code == G_DBUS_ERROR_AUTH_FAILED)
            return Keychain::Status::AccessDenied;
        return Keychain::Status::Unavailable;
    }
    if (error->domain == G_IO_ERROR)
        return Keychain::Status::Unavailable;
    return Keychain::Status::Failed;
}

// The shared service connection with an open session (needed to move secrets).
SecretService* service(GError** error)
{
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error);
}

HashPtr attributes(const QString& serviceName, const std::optional<QString>& account)
{
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup(serviceName.toUtf8().constData()));
    if (account)
        g_hash_table_insert(table, g_strdup("username"), g_strdup(account->toUtf8().constData()));
    return HashPtr(table);
}

QString attribute(SecretItem* item, const char* name)
{
    HashPtr table(secret_item_get_attributes(item));
    const auto* value = static_cast<const char*>(table ? g_hash_table_lookup(table.get(), name) : nullptr);
    return value ? QString::fromUtf8(value) : QString();
}

QDateTime modifiedOf(SecretItem* item)
{
    const guint64 seconds = secret_item_get_modified(item);
    return seconds ? QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC) : QDateTime();
}

// Unlocks the objects when they are locked; a prompt only when allowed.
Keychain::Status unlock(SecretService* svc, GDBusProxy* object, bool locked, bool allowPrompt)
{
    if (!locked)
        return Keychain::Status::Ok;
    if (!allowPrompt)
        return Keychain::Status::AccessDenied;
    GList objects{object, nullptr, nullptr};
    GError* raw = nullptr;
    const gint count = secret_service_unlock_sync(svc, &objects, nullptr, nullptr, &raw);
    ErrorPtr error(raw);
    if (error)
        return statusOf(error.get());
    return count > 0 ? Keychain::Status::Ok : Keychain::Status::AccessDenied;
}

// The items of service and account, locked ones included, without their secrets.
Keychain::Status search(SecretService* svc, const QString& serviceName, const std::optional<QString>& account,
                        std::vector<GObjectPtr<SecretItem>>& out)
{
    HashPtr query = attributes(serviceName, account);
    GError* raw = nullptr;
    GList* list = secret_service_search_sync(svc, genericSchema(), query.get(), SECRET_SEARCH_ALL, nullptr, &raw);
    ErrorPtr error(raw);
    if (error)
        return statusOf(error.get());
    for (GList* node = list; node; node = node->next)
        out.emplace_back(static_cast<SecretItem*>(node->data));
    g_list_free(list);
    return Keychain::Status::Ok;
}

ValuePtr valueOf(const QByteArray& secret)
{
    return ValuePtr(secret_value_new(secret.constData(), secret.size(), "application/octet-stream"));
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain() = default;
SecretServiceKeychain::~SecretServiceKeychain() = default;

bool SecretServiceKeychain::isReachable()
{
    GError* raw = nullptr;
    GObjectPtr<SecretService> svc(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (!svc)
        return false;
    std::vector<GObjectPtr<SecretItem>> items;
    return search(svc.get(), QStringLiteral("com.orvale.tallyvane.probe"), std::nullopt, items) == Status::Ok;
}

Keychain::Result<std::vector<Keychain::ItemInfo>> SecretServiceKeychain::find(const QString& serviceName,
                                                                              const std::optional<QString>& account)
{
    GError* raw = nullptr;
    GObjectPtr<SecretService> svc(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (!svc)
        return {statusOf(error.get()), {}};
    std::vector<GObjectPtr<SecretItem>> items;
    const Status status = search(svc.get(), serviceName, account, items);
    if (status != Status::Ok)
        return {status, {}};
    std::vector<ItemInfo> found;
    for (const auto& item : items) {
        const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item.get()));
        found.push_back({attribute(item.get(), "service"), attribute(item.get(), "username"), modifiedOf(item.get()),
                         QByteArray(path ? path : "")});
    }
    return {Status::Ok, std::move(found)};
}

Keychain::Result<Keychain::Secret> SecretServiceKeychain::readItem(const QByteArray& ref, bool allowPrompt)
{
    if (ref.isEmpty())
        return {Status::NotFound, {}};
    GError* raw = nullptr;
    GObjectPtr<SecretService> svc(service(&raw));
    ErrorPtr error(raw);
    if (!svc)
        return {statusOf(error.get()), {}};
    raw = nullptr;
    GObjectPtr<SecretItem> item(secret_item_new_for_dbus_path_sync(svc.get(), ref.constData(), SECRET_ITEM_NONE,
                                                                    nullptr, &raw));
    error.reset(raw);
    if (!item)
        return {error ? statusOf(error.get()) : Status::NotFound, {}};
    const Status unlocked = unlock(svc.get(), G_DBUS_PROXY(item.get()), secret_item_get_locked(item.get()), allowPrompt);
    if (unlocked != Status::Ok)
        return {unlocked, {}};
    raw = nullptr;
    if (!secret_item_load_secret_sync(item.get(), nullptr, &raw)) {
        error.reset(raw);
        return {statusOf(error.get()), {}};
    }
    ValuePtr value(secret_item_get_secret(item.get()));
    if (!value)
        return {Status::AccessDenied, {}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    Secret secret{attribute(item.get(), "username"), QByteArray(bytes, qsizetype(length)), modifiedOf(item.get())};
    return {Status::Ok, std::move(secret)};
}

Keychain::Status SecretServiceKeychain::add(const QString& serviceName, const QString& account, const QString& label,
                                            const QByteArray& secret, bool allowPrompt)
{
    GError* raw = nullptr;
    GObjectPtr<SecretService> svc(service(&raw));
    ErrorPtr error(raw);
    if (!svc)
        return statusOf(error.get());
    raw = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        svc.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    if (!collection)
        return error ? statusOf(error.get()) : Status::Unavailable;
    const Status unlocked =
        unlock(svc.get(), G_DBUS_PROXY(collection.get()), secret_collection_get_locked(collection.get()), allowPrompt);
    if (unlocked != Status::Ok)
        return unlocked;
    HashPtr attrs = attributes(serviceName, account);
    ValuePtr value = valueOf(secret);
    raw = nullptr;
    const gboolean stored = secret_service_store_sync(svc.get(), genericSchema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                      label.toUtf8().constData(), value.get(), nullptr, &raw);
    error.reset(raw);
    return stored ? Status::Ok : statusOf(error.get());
}

Keychain::Status SecretServiceKeychain::update(const QString& serviceName, const QString& account,
                                               const QByteArray& secret, bool allowPrompt)
{
    GError* raw = nullptr;
    GObjectPtr<SecretService> svc(service(&raw));
    ErrorPtr error(raw);
    if (!svc)
        return statusOf(error.get());
    std::vector<GObjectPtr<SecretItem>> items;
    const Status found = search(svc.get(), serviceName, account, items);
    if (found != Status::Ok)
        return found;
    if (items.empty())
        return Status::NotFound;
    ValuePtr value = valueOf(secret);
    for (const auto& item : items) {
        const Status unlocked =
            unlock(svc.get(), G_DBUS_PROXY(item.get()), secret_item_get_locked(item.get()), allowPrompt);
        if (unlocked != Status::Ok)
            return unlocked;
        raw = nullptr;
        if (!secret_item_set_secret_sync(item.get(), value.get(), nullptr, &raw)) {
            error.reset(raw);
            return statusOf(error.get());
        }
    }
    return Status::Ok;
}

Keychain::Status SecretServiceKeychain::remove(const QString& serviceName, const QString& account)
{
    HashPtr attrs = attributes(serviceName, account);
    GError* raw = nullptr;
    const gboolean removed = secret_password_clearv_sync(genericSchema(), attrs.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error)
        return statusOf(error.get());
    return removed ? Status::Ok : Status::NotFound;
}

} // namespace platform
