#pragma once

#include "core/AppPresence.h"
#include "core/PreferenceTable.h"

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
// Keys, stored forms, reading rules and defaults are those of PreferenceTable. Settings whose
// type belongs to another part of the app are held as their raw values, always one of the
// valid ones (a wrong or unknown stored value reads as the default).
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

    QSet<QString> disconnectedProviders() const;
    QString notchVisibility() const { return text(PreferenceKey::NotchVisibility); }
    QString notchEdge() const { return text(PreferenceKey::NotchEdge); }
    AppPresence appPresence() const;
    std::optional<QString> lastSeenVersion() const;
    bool workspaceEnabled() const { return flag(PreferenceKey::WorkspaceEnabled); }
    bool marksDoneOnCopy() const { return flag(PreferenceKey::MarkDoneOnCopy); }
    QString sendDelivery() const { return text(PreferenceKey::SendDelivery); }
    bool captureEnabled() const { return flag(PreferenceKey::CaptureEnabled); }
    bool captureClipboardFallback() const { return flag(PreferenceKey::CaptureClipboardFallback); }
    QString captureSound() const { return text(PreferenceKey::CaptureSound); }
    QString newNoteSound() const { return text(PreferenceKey::NewNoteSound); }
    bool spacesEnabled() const { return flag(PreferenceKey::SpacesEnabled); }
    bool announcesSpaceChanges() const { return flag(PreferenceKey::SpacesAnnounce); }
    bool announcesAgentTurns() const { return flag(PreferenceKey::AgentsAnnounceTurns); }
    QString agentTurnSound() const { return text(PreferenceKey::AgentsTurnSound); }
    bool spacesSwipeOverride() const { return flag(PreferenceKey::SpacesSwipeOverride); }
    double spacesSpeed() const { return value(PreferenceKey::SpacesSpeed).toDouble(); }
    bool spacesOverlayDetection() const { return flag(PreferenceKey::SpacesOverlayDetection); }
    bool showsSpaceInMenuBar() const { return flag(PreferenceKey::SpacesMenuBarNumber); }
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

    // The current value of a setting this class owns, of its table type.
    const QVariant& value(PreferenceKey key) const { return m_values.at(qsizetype(key)); }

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
    // userDefaultsProblem() of the defaults changed after a save was checked (defaults opened
    // with openUserDefaults()).
    void storeProblemChanged();

private:
    bool flag(PreferenceKey key) const { return value(key).toBool(); }
    QString text(PreferenceKey key) const { return value(key).toString(); }
    // Publishes value (when the table accepts it) through the key's signal, then writes it.
    void assign(PreferenceKey key, const QVariant& value);
    void publish(PreferenceKey key);
    void setProblem(const std::optional<QString>& problem);

    QSettings& m_defaults;
    platform::Autostart& m_autostart;
    bool m_isFirstLaunch = false;
    QList<QVariant> m_values;  // by PreferenceKey; only this class's keys are held
    bool m_launchAtLogin = false;
    std::optional<QString> m_launchAtLoginProblem;
};
