#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class ClaudeProfile;
class QNetworkAccessManager;
class QSettings;
class UsageProvider;
namespace platform {
class Clock;
class Keychain;
}

// What every usage provider is built with.
struct ProviderRosterContext {
    QSettings& defaults;                          // the archive of readings and back-off dates
    QNetworkAccessManager& network;               // the one shared network session
    std::shared_ptr<platform::Keychain> secrets;  // our own keychain items
    QString home;
    const platform::Clock& clock;                 // every provider's time
};

// The usage providers in the order the store reads and shows them: one Claude Code
// provider per profile (the default first), then Cursor, Codex, GLM, Grok and OpenCode. The
// agent tools' files are looked for below home and the XDG folders ($XDG_CONFIG_HOME for
// Cursor, $XDG_DATA_HOME for OpenCode).
std::vector<std::shared_ptr<UsageProvider>> buildUsageProviders(const QList<ClaudeProfile>& profiles,
                                                                const ProviderRosterContext& context);
