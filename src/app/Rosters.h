#pragma once

#include "sessions/AgentActivityMonitor.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <vector>


class ClaudeProfile;
class QNetworkAccessManager;
class QSettings;
class UsageProvider;
namespace platform {
class Clock;
class Keychain;
class ProcessTable;
class TimerSource;
}

// What every usage provider is built with.
struct ProviderRosterContext {
    QSettings& defaults;                          // the archive of readings and back-off dates
    QNetworkAccessManager& network;               // the one shared network session
    std::shared_ptr<platform::Keychain> secrets;  // our own keychain items
    QString home;
    const platform::Clock& clock;                 // every provider's time
    std::shared_ptr<platform::ProcessTable> processes; // where a local language server is looked for
};

// The usage providers in the order the store reads and shows them: one Claude Code
// provider per profile (the default first), then Cursor, Codex, Antigravity, GLM, Grok and
// OpenCode. The
// agent tools' files are looked for below home and the XDG folders ($XDG_CONFIG_HOME for
// Cursor, $XDG_DATA_HOME for OpenCode).
std::vector<std::shared_ptr<UsageProvider>> buildUsageProviders(const QList<ClaudeProfile>& profiles,
                                                                const ProviderRosterContext& context);

// What every session monitor is built with.
struct MonitorRosterContext {
    platform::Clock& clock;
    platform::TimerSource& timers;
    QString home;
};

// The session monitors by name; a Claude Code monitor shares its name with the
// provider of the same profile ("claude" or "claude-" + slug).
using MonitorRoster = std::map<QString, std::unique_ptr<AgentActivityMonitor>>;

// The Cursor, Codex, Antigravity ("gemini") and Grok monitors, then one Claude Code monitor
// per profile (a profile's name already taken replaces that monitor). Cursor's files are
// looked for below $XDG_CONFIG_HOME, the others below home.
MonitorRoster buildSessionMonitors(const QList<ClaudeProfile>& profiles, const MonitorRosterContext& context);
// Whether any monitor's current list holds a session working on a turn.
bool anyAgentBusy(const MonitorRoster& monitors);
