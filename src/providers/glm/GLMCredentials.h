#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Finds a GLM Coding Plan API key that another coding tool already holds (Claude Code's
// settings, ZCode, OpenCode) and the platform's API base it belongs to. Every call reads
// the files afresh, read-only; an encrypted ZCode value ("enc:v1:") is skipped, never
// decoded; nothing is cached, written or logged. Safe on any thread.
namespace GLMCredentials {

// The GLM platform's hosts.
inline const QString internationalDomain = QStringLiteral("z.ai");
inline const QString internationalApiHost = QStringLiteral("api.z.ai");
inline const QString mainlandDomain = QStringLiteral("bigmodel.cn");
inline const QString mainlandApiHost = QStringLiteral("open.bigmodel.cn");

enum class Region { International, Mainland };

struct Credential {
    QString token;   // sent unchanged
    Region region = Region::International;
    QUrl baseURL;    // the region's API base (never an address a tool configured)
    QString source;  // "Claude Code", "ZCode" or "OpenCode"

    bool operator==(const Credential& other) const = default;
};

// The platform's two API bases (the named endpoints, resolved when the provider is made).
struct Bases {
    QUrl international;
    QUrl mainland;

    static Bases named();
};

// The four files, in the order they are tried.
struct Sources {
    QString claudeCodeSettings; // ~/.claude/settings.json
    QString zcodeConfig;        // ~/.zcode/v2/config.json
    QString zcodeCredentials;   // ~/.zcode/v2/credentials.json
    QString openCodeAuth;       // $XDG_DATA_HOME/opencode/auth.json

    static Sources under(const QString& home, const QString& dataHome);
};

// The first key found, in the order of Sources; none when no source has one.
std::optional<Credential> load(const Sources& sources, const Bases& bases);

std::optional<Credential> claudeCodeSettings(const QString& path, const Bases& bases);
std::optional<Credential> zcodeConfig(const QString& path, const Bases& bases);
std::optional<Credential> zcodeCredentials(const QString& path, const Bases& bases);
std::optional<Credential> openCodeAuth(const QString& path, const Bases& bases);

// True for the international API host, a host under the international domain, the mainland
// API host or a host under the mainland domain.
bool isPlatformHost(const QString& host);
// The mainland base when mainland holds, else the international base.
Credential credential(const QString& token, bool mainland, const QString& source, const Bases& bases);

} // namespace GLMCredentials
