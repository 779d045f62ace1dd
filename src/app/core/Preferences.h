#pragma once

#include "app/core/AppPresence.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QSettings;
namespace platform {
class Autostart;
}

// The single observable settings store over the user defaults. Every published
// property writes its key whenever it is assigned (also when the value repeats), after
// its NOTIFY signal; aboutToChange() fires before any of them changes. GUI thread only.
//
// Settings whose type belongs to another part of the app are held as their raw values,
// always one of the valid ones (a wrong or unknown stored value reads as the default):
//   notchVisibility "alwaysShow" | "onHover" | "hidden"            (NotchVisibility)
//   notchEdge       "right" | "left" | "top" | "bottom"            (NotchEdge::fromRawValue)
//   sendDelivery    "copy" | "paste" | "pasteAndSend"
//   captureSound, newNoteSound, agentTurnSound
//                   "none" | "tink" | "pop" | "bottle" | "purr" | "morse"
//   spacesSpeed     40 normal, 50 fast, 60 faster, 80 fastest, 2000 instant
class Preferences final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> disconnectedProviders READ disconnectedProviders WRITE setDisconnectedProviders NOTIFY disconnectedProvidersChanged)
    Q_PROPERTY(QString notchVisibility READ notchVisibility WRITE setNotchVisibility NOTIFY notchVisibilityChanged)
    Q_PROPERTY(QString notchEdge READ notchEdge WRITE setNotchEdge NOTIFY notchEdgeChanged)
    Q_PROPERTY(AppPresence appPresence READ appPresence WRITE setAppPresence NOTIFY appPresenceChanged)
    Q_PROPERTY(std::optional<QString> lastSeenVersion READ lastSeenVersion WRITE setLastSeenVersion NOTIFY lastSeenVersionChanged)
    Q_PROPERTY(bool workspaceEnabled READ workspaceEnabled WRITE setWorkspaceEnabled NOTIFY workspaceEnabledChanged)
    Q_PROPERTY(bool marksDoneOnCopy READ marksDoneOnCopy WRITE setMarksDoneOnCopy NOTIFY marksDoneOnCopyChanged)
    Q_PROPERTY(QString sendDelivery READ sendDelivery WRITE setSendDelivery NOTIFY sendDeliveryChanged)
    Q_PROPERTY(bool captureEnabled READ captureEnabled WRITE setCaptureEnabled NOTIFY captureEnabledChanged)
    Q_PROPERTY(bool captureClipboardFallback READ captureClipboardFallback WRITE setCaptureClipboardFallback NOTIFY captureClipboardFallbackChanged)
    Q_PROPERTY(QString captureSound READ captureSound WRITE setCaptureSound NOTIFY captureSoundChanged)
    Q_PROPERTY(QString newNoteSound READ newNoteSound WRITE setNewNoteSound NOTIFY newNoteSoundChanged)
    Q_PROPERTY(bool spacesEnabled READ spacesEnabled WRITE setSpacesEnabled NOTIFY spacesEnabledChanged)
    Q_PROPERTY(bool announcesSpaceChanges READ announcesSpaceChanges WRITE setAnnouncesSpaceChanges NOTIFY announcesSpaceChangesChanged)
    Q_PROPERTY(bool announcesAgentTurns READ announcesAgentTurns WRITE setAnnouncesAgentTurns NOTIFY announcesAgentTurnsChanged)
    Q_PROPERTY(QString agentTurnSound READ agentTurnSound WRITE setAgentTurnSound NOTIFY agentTurnSoundChanged)
    Q_PROPERTY(bool spacesSwipeOverride READ spacesSwipeOverride WRITE setSpacesSwipeOverride NOTIFY spacesSwipeOverrideChanged)
    Q_PROPERTY(double spacesSpeed READ spacesSpeed WRITE setSpacesSpeed NOTIFY spacesSpeedChanged)
    Q_PROPERTY(bool spacesOverlayDetection READ spacesOverlayDetection WRITE setSpacesOverlayDetection NOTIFY spacesOverlayDetectionChanged)
    Q_PROPERTY(bool showsSpaceInMenuBar READ showsSpaceInMenuBar WRITE setShowsSpaceInMenuBar NOTIFY showsSpaceInMenuBarChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(std::optional<QString> launchAtLoginProblem READ launchAtLoginProblem NOTIFY launchAtLoginProblemChanged)

public:
    // Reads every setting (writing only "hasLaunchedBefore" = true); never fails.
    Preferences(QSettings& defaults, platform::Autostart& autostart, QObject* parent = nullptr);

    QSettings& defaults() const { return m_defaults; }
    // True only at the very first construction on these defaults.
    bool isFirstLaunch() const { return m_isFirstLaunch; }

    QSet<QString> disconnectedProviders() const { return m_disconnectedProviders; }
    QString notchVisibility() const { return m_notchVisibility; }
    QString notchEdge() const { return m_notchEdge; }
    AppPresence appPresence() const { return m_appPresence; }
    std::optional<QString> lastSeenVersion() const { return m_lastSeenVersion; }
    bool workspaceEnabled() const { return m_workspaceEnabled; }
    bool marksDoneOnCopy() const { return m_marksDoneOnCopy; }
    QString sendDelivery() const { return m_sendDelivery; }
    bool captureEnabled() const { return m_captureEnabled; }
    bool captureClipboardFallback() const { return m_captureClipboardFallback; }
    QString captureSound() const { return m_captureSound; }
    QString newNoteSound() const { return m_newNoteSound; }
    bool spacesEnabled() const { return m_spacesEnabled; }
    bool announcesSpaceChanges() const { return m_announcesSpaceChanges; }
    bool announcesAgentTurns() const { return m_announcesAgentTurns; }
    QString agentTurnSound() const { return m_agentTurnSound; }
    bool spacesSwipeOverride() const { return m_spacesSwipeOverride; }
    double spacesSpeed() const { return m_spacesSpeed; }
    bool spacesOverlayDetection() const { return m_spacesOverlayDetection; }
    bool showsSpaceInMenuBar() const { return m_showsSpaceInMenuBar; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    std::optional<QString> launchAtLoginProblem() const { return m_launchAtLoginProblem; }

    // Raw-value setters ignore a value outside the valid set (nothing is published or written).
    void setDisconnectedProviders(const QSet<QString>& value);
    void setNotchVisibility(const QString& value);
    void setNotchEdge(const QString& value);
    void setAppPresence(AppPresence value);
    void setLastSeenVersion(const std::optional<QString>& value);
    void setWorkspaceEnabled(bool value);
    void setMarksDoneOnCopy(bool value);
    void setSendDelivery(const QString& value);
    void setCaptureEnabled(bool value);
    void setCaptureClipboardFallback(bool value);
    void setCaptureSound(const QString& value);
    void setNewNoteSound(const QString& value);
    void setSpacesEnabled(bool value);
    void setAnnouncesSpaceChanges(bool value);
    void setAnnouncesAgentTurns(bool value);
    void setAgentTurnSound(const QString& value);
    void setSpacesSwipeOverride(bool value);
    void setSpacesSpeed(double value);
    void setSpacesOverlayDetection(bool value);
    void setShowsSpaceInMenuBar(bool value);
    // Publishes, then registers or unregisters the autostart entry when that differs.
    void setLaunchAtLogin(bool value);

    // Writes the set under "hiddenProviders" / the version under "lastSeenVersion" (or removes it).
    void persistDisconnectedProviders();
    void persistLastSeenVersion();
    // Registers or unregisters launch at login as launchAtLogin says.
    void applyLaunchAtLogin();
    // Re-reads the autostart state into launchAtLogin and clears launchAtLoginProblem.
    void refreshLaunchAtLogin();
    // Every setting but the disconnected providers, the last seen version and launch at
    // login goes back to its default, each through its setter.
    void resetToDefaults();

    // The reading rules, exposed for tests and for other owners of default keys.
    // The platform's Boolean conversion: a bool; a number other than 0; a string "yes"/"true"
    // (any case) or a non-zero number. Absent or anything else: false.
    static bool boolValue(const QSettings& defaults, const QString& key);
    // The stored value only when it is a bool, else the fallback.
    static bool strictBool(const QSettings& defaults, const QString& key, bool fallback);

Q_SIGNALS:
    void aboutToChange();
    void disconnectedProvidersChanged(const QSet<QString>& value);
    void notchVisibilityChanged(const QString& value);
    void notchEdgeChanged(const QString& value);
    void appPresenceChanged(AppPresence value);
    void lastSeenVersionChanged(const std::optional<QString>& value);
    void workspaceEnabledChanged(bool value);
    void marksDoneOnCopyChanged(bool value);
    void sendDeliveryChanged(const QString& value);
    void captureEnabledChanged(bool value);
    void captureClipboardFallbackChanged(bool value);
    void captureSoundChanged(const QString& value);
    void newNoteSoundChanged(const QString& value);
    void spacesEnabledChanged(bool value);
    void announcesSpaceChangesChanged(bool value);
    void announcesAgentTurnsChanged(bool value);
    void agentTurnSoundChanged(const QString& value);
    void spacesSwipeOverrideChanged(bool value);
    void spacesSpeedChanged(double value);
    void spacesOverlayDetectionChanged(bool value);
    void showsSpaceInMenuBarChanged(bool value);
    void launchAtLoginChanged(bool value);
    void launchAtLoginProblemChanged(const std::optional<QString>& value);

private:
    void setProblem(const std::optional<QString>& problem);

    QSettings& m_defaults;
    platform::Autostart& m_autostart;
    bool m_isFirstLaunch = false;

    QSet<QString> m_disconnectedProviders;
    QString m_notchVisibility;
    QString m_notchEdge;
    AppPresence m_appPresence;
    std::optional<QString> m_lastSeenVersion;
    bool m_workspaceEnabled = true;
    bool m_marksDoneOnCopy = false;
    QString m_sendDelivery;
    bool m_captureEnabled = false;
    bool m_captureClipboardFallback = true;
    QString m_captureSound;
    QString m_newNoteSound;
    bool m_spacesEnabled = false;
    bool m_announcesSpaceChanges = true;
    bool m_announcesAgentTurns = true;
    QString m_agentTurnSound;
    bool m_spacesSwipeOverride = false;
    double m_spacesSpeed = 2000;
    bool m_spacesOverlayDetection = true;
    bool m_showsSpaceInMenuBar = false;
    bool m_launchAtLogin = false;
    std::optional<QString> m_launchAtLoginProblem;
};
