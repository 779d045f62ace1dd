#include "core/Preferences.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "platform/Autostart.h"

#include <QSettings>
#include <QStringList>

namespace {

// Linux has no approval step for autostart entries, so only the refusal text exists.
const QString kRefused = QStringLiteral("Your desktop refused this — check that ~/.config/autostart can be written.");

bool ownedHere(const PreferenceEntry& entry)
{
    return entry.owner == PreferenceOwner::Preferences && entry.id != PreferenceKey::HasLaunchedBefore;
}

} // namespace

Preferences::Preferences(QSettings& defaults, platform::Autostart& autostart, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_autostart(autostart)
{
    m_isFirstLaunch = !PreferenceTable::read(defaults, PreferenceKey::HasLaunchedBefore).toBool();
    PreferenceTable::write(defaults, PreferenceKey::HasLaunchedBefore, true);
    if (auto* checked = qobject_cast<UserDefaultsSettings*>(&defaults))
        connect(checked, &UserDefaultsSettings::problemChanged, this, &Preferences::storeProblemChanged);

    const auto& entries = PreferenceTable::entries();
    m_values.resize(qsizetype(entries.size()));
    for (const PreferenceEntry& entry : entries)
        if (ownedHere(entry))
            m_values[qsizetype(entry.id)] = PreferenceTable::read(defaults, entry.id);
    m_launchAtLogin = autostart.isEnabled();
}

QSet<QString> Preferences::disconnectedProviders() const
{
    const QStringList ids = value(PreferenceKey::HiddenProviders).toStringList();
    return {ids.begin(), ids.end()};
}

AppPresence Preferences::appPresence() const
{
    return AppPresence::fromRawValue(text(PreferenceKey::AppPresence)).value_or(AppPresence::Dock);
}

std::optional<QString> Preferences::lastSeenVersion() const
{
    const QVariant& version = value(PreferenceKey::LastSeenVersion);
    return version.isValid() ? std::optional<QString>(version.toString()) : std::nullopt;
}

// Publish first, then write: the pattern of every stored setting, also when the value repeats.
void Preferences::assign(PreferenceKey key, const QVariant& value)
{
    if (!PreferenceTable::accepts(key, value))
        return;
    Q_EMIT aboutToChange();
    m_values[qsizetype(key)] = value;
    publish(key);
    PreferenceTable::write(m_defaults, key, value);
}

void Preferences::publish(PreferenceKey key)
{
    switch (key) {
    case PreferenceKey::HiddenProviders: Q_EMIT disconnectedProvidersChanged(disconnectedProviders()); break;
    case PreferenceKey::LastSeenVersion: Q_EMIT lastSeenVersionChanged(lastSeenVersion()); break;
    case PreferenceKey::NotchVisibility: Q_EMIT notchVisibilityChanged(notchVisibility()); break;
    case PreferenceKey::NotchEdge: Q_EMIT notchEdgeChanged(notchEdge()); break;
    case PreferenceKey::AppPresence: Q_EMIT appPresenceChanged(appPresence()); break;
    case PreferenceKey::WorkspaceEnabled: Q_EMIT workspaceEnabledChanged(workspaceEnabled()); break;
    case PreferenceKey::MarkDoneOnCopy: Q_EMIT marksDoneOnCopyChanged(marksDoneOnCopy()); break;
    case PreferenceKey::SendDelivery: Q_EMIT sendDeliveryChanged(sendDelivery()); break;
    case PreferenceKey::CaptureEnabled: Q_EMIT captureEnabledChanged(captureEnabled()); break;
    case PreferenceKey::CaptureClipboardFallback: Q_EMIT captureClipboardFallbackChanged(captureClipboardFallback()); break;
    case PreferenceKey::CaptureSound: Q_EMIT captureSoundChanged(captureSound()); break;
    case PreferenceKey::NewNoteSound: Q_EMIT newNoteSoundChanged(newNoteSound()); break;
    case PreferenceKey::SpacesEnabled: Q_EMIT spacesEnabledChanged(spacesEnabled()); break;
    case PreferenceKey::SpacesAnnounce: Q_EMIT announcesSpaceChangesChanged(announcesSpaceChanges()); break;
    case PreferenceKey::AgentsAnnounceTurns: Q_EMIT announcesAgentTurnsChanged(announcesAgentTurns()); break;
    case PreferenceKey::AgentsTurnSound: Q_EMIT agentTurnSoundChanged(agentTurnSound()); break;
    case PreferenceKey::SpacesSwipeOverride: Q_EMIT spacesSwipeOverrideChanged(spacesSwipeOverride()); break;
    case PreferenceKey::SpacesSpeed: Q_EMIT spacesSpeedChanged(spacesSpeed()); break;
    case PreferenceKey::SpacesOverlayDetection: Q_EMIT spacesOverlayDetectionChanged(spacesOverlayDetection()); break;
    case PreferenceKey::SpacesMenuBarNumber: Q_EMIT showsSpaceInMenuBarChanged(showsSpaceInMenuBar()); break;
    default: break;  // not a setting of this class
    }
}

void Preferences::setDisconnectedProviders(const QSet<QString>& value)
{
    assign(PreferenceKey::HiddenProviders, QStringList(value.begin(), value.end()));
}

void Preferences::persistDisconnectedProviders()
{
    PreferenceTable::write(m_defaults, PreferenceKey::HiddenProviders, value(PreferenceKey::HiddenProviders));
}

void Preferences::setLastSeenVersion(const std::optional<QString>& value)
{
    assign(PreferenceKey::LastSeenVersion, value ? QVariant(*value) : QVariant());
}

void Preferences::persistLastSeenVersion()
{
    PreferenceTable::write(m_defaults, PreferenceKey::LastSeenVersion, value(PreferenceKey::LastSeenVersion));
}

void Preferences::setNotchVisibility(const QString& value) { assign(PreferenceKey::NotchVisibility, value); }
void Preferences::setNotchEdge(const QString& value) { assign(PreferenceKey::NotchEdge, value); }
void Preferences::setAppPresence(AppPresence value) { assign(PreferenceKey::AppPresence, value.rawValue()); }
void Preferences::setWorkspaceEnabled(bool value) { assign(PreferenceKey::WorkspaceEnabled, value); }
void Preferences::setMarksDoneOnCopy(bool value) { assign(PreferenceKey::MarkDoneOnCopy, value); }
void Preferences::setSendDelivery(const QString& value) { assign(PreferenceKey::SendDelivery, value); }
void Preferences::setCaptureEnabled(bool value) { assign(PreferenceKey::CaptureEnabled, value); }
void Preferences::setCaptureClipboardFallback(bool value) { assign(PreferenceKey::CaptureClipboardFallback, value); }
void Preferences::setCaptureSound(const QString& value) { assign(PreferenceKey::CaptureSound, value); }
void Preferences::setNewNoteSound(const QString& value) { assign(PreferenceKey::NewNoteSound, value); }
void Preferences::setSpacesEnabled(bool value) { assign(PreferenceKey::SpacesEnabled, value); }
void Preferences::setAnnouncesSpaceChanges(bool value) { assign(PreferenceKey::SpacesAnnounce, value); }
void Preferences::setAnnouncesAgentTurns(bool value) { assign(PreferenceKey::AgentsAnnounceTurns, value); }
void Preferences::setAgentTurnSound(const QString& value) { assign(PreferenceKey::AgentsTurnSound, value); }
void Preferences::setSpacesSwipeOverride(bool value) { assign(PreferenceKey::SpacesSwipeOverride, value); }
void Preferences::setSpacesSpeed(double value) { assign(PreferenceKey::SpacesSpeed, value); }
void Preferences::setSpacesOverlayDetection(bool value) { assign(PreferenceKey::SpacesOverlayDetection, value); }
void Preferences::setShowsSpaceInMenuBar(bool value) { assign(PreferenceKey::SpacesMenuBarNumber, value); }

void Preferences::setLaunchAtLogin(bool value)
{
    Q_EMIT aboutToChange();
    m_launchAtLogin = value;
    Q_EMIT launchAtLoginChanged(m_launchAtLogin);
    if (value != m_autostart.isEnabled())
        applyLaunchAtLogin();
}

void Preferences::applyLaunchAtLogin()
{
    const std::optional<QString> failure = m_autostart.setEnabled(m_launchAtLogin);
    if (!failure) {
        setProblem(std::nullopt);
        return;
    }
    qCCritical(Log::usage).noquote() << "launch at login failed:" << *failure;
    setProblem(kRefused);
    // Fall back to what the system really has; the assignment then finds nothing to apply.
    setLaunchAtLogin(m_autostart.isEnabled());
}

void Preferences::refreshLaunchAtLogin()
{
    setLaunchAtLogin(m_autostart.isEnabled());
    setProblem(std::nullopt);
}

void Preferences::setProblem(const std::optional<QString>& problem)
{
    Q_EMIT aboutToChange();
    m_launchAtLoginProblem = problem;
    Q_EMIT launchAtLoginProblemChanged(m_launchAtLoginProblem);
}

// In table order, each through its ordinary assignment, so every restored key is written.
void Preferences::resetToDefaults()
{
    for (const PreferenceEntry& entry : PreferenceTable::entries())
        if (ownedHere(entry) && entry.restored)
            assign(entry.id, entry.fallback);
}

#include "moc_Preferences.cpp"
