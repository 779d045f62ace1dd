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
class Keychain;
}

// What every usage provider is built with.
struct ProviderRosterContext {
    QSettings& defaults;                          // the archive of readings and back-off dates
    QNetworkAccessManager& network;               // the one shared network session
    std::shared_ptr<platform::Keychain> secrets;  // our own keychain items
    QString home;
};

// The usage providers in the order the store reads and shows them: one Claude Code
// provider per profile (the default first), then the other agent tools as they are built.
std::vector<std::shared_ptr<UsageProvider>> buildUsageProviders(const QList<ClaudeProfile>& profiles,
                                                                const ProviderRosterContext& context);
