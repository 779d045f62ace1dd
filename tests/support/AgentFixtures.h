#pragma once

// The agent tools' own files, as the providers find them, for tests: Codex's auth file with
// its JSON Web Tokens, Cursor's state database, the Grok CLI's sign-in file. Header-only.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <sqlite3.h>

namespace fixtures {

// An unsigned JSON Web Token with that payload (Base64url, no padding).
inline QString jwt(const QJsonObject& payload)
{
    const auto part = [](const QByteArray& bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"none"})") + QLatin1Char('.') + part(QJsonDocument(payload).toJson(QJsonDocument::Compact))
        + QStringLiteral(".sig");
}

// Codex's ".codex/auth.json" with a ChatGPT sign-in.
inline QByteArray codexAuth(const QString& accessToken, const QString& accountID, const QString& idToken = {})
{
    QJsonObject tokens{{QStringLiteral("access_token"), accessToken}, {QStringLiteral("account_id"), accountID}};
    if (!idToken.isEmpty())
        tokens.insert(QStringLiteral("id_token"), idToken);
    return QJsonDocument(QJsonObject{{QStringLiteral("tokens"), tokens}}).toJson();
}

// Cursor's state database: an "ItemTable" of key and value texts. False when it failed.
inline bool writeCursorDatabase(const QString& path, const QList<QPair<QString, QString>>& items)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB)", nullptr,
                           nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO ItemTable(key, value) VALUES (?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    for (const auto& [key, value] : items) {
        if (!ok)
            break;
        const QByteArray k = key.toUtf8();
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(insert, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

// The items of a signed-in Cursor.
inline QList<QPair<QString, QString>> cursorSignedIn(const QString& token = QStringLiteral("cursor-session"),
                                                     const QString& accountID = QStringLiteral("user_01ABC"))
{
    return {{QStringLiteral("cursorAuth/accessToken"), token},
            {QStringLiteral("cursorAuth/stripeMembershipAuthId"), accountID},
            {QStringLiteral("cursorAuth/cachedEmail"), QStringLiteral("dev@example.com")},
            {QStringLiteral("cursorAuth/stripeMembershipType"), QStringLiteral("pro")}};
}

// The Grok CLI's ".grok/auth.json" with one entry of the xAI issuer.
inline QByteArray grokAuth(const QString& key, const QDateTime& expiresAt, const QString& email = {})
{
    QJsonObject entry{{QStringLiteral("key"), key},
                      {QStringLiteral("expires_at"), expiresAt.toUTC().toString(Qt::ISODateWithMs)},
                      {QStringLiteral("oidc_issuer"), QStringLiteral("https://auth.x.ai")}};
    if (!email.isEmpty())
        entry.insert(QStringLiteral("email"), email);
    return QJsonDocument(QJsonObject{{QStringLiteral("https://auth.x.ai::grok-cli"), entry}}).toJson();
}

} // namespace fixtures
