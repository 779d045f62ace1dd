#include "app/core/Preferences.h"

#include "app/core/Log.h"
#include "platform/Autostart.h"

#include <QSettings>
#include <QStringList>

namespace {

namespace Key {
const QString hasLaunchedBefore = QStringLiteral("hasLaunchedBefore");
const QString hiddenProviders = QStringLiteral("hiddenProviders");
const QString notchVisibility = QStringLiteral("notchVisibility");
const QString appPresence = QStringLiteral("appPresence");
const QString notchEdge = QStringLiteral("notchEdge");
const QString lastSeenVersion = QStringLiteral("lastSeenVersion");
const QString spacesEnabled = QStringLiteral("spaces.enabled");
const QString spacesAnnounce = QStringLiteral("spaces.announce");
const QString agentsAnnounceTurns = QStringLiteral("agents.announceTurns");
const QString agentsTurnSound = QStringLiteral("agents.turnSound");
const QString spacesSwipeOverride = QStringLiteral("spaces.swipeOverride");
const QString spacesSpeed = QStringLiteral("spaces.speed");
const QString spacesOverlayDetection = QStringLiteral("spaces.overlayDetection");
const QString spacesMenuBarNumber = QStringLiteral("spaces.menuBarNumber");
const QString captureEnabled = QStringLiteral("capture.enabled");
const QString captureClipboardFallback = QStringLiteral("capture.clipboardFallback");
const QString captureSound = QStringLiteral("capture.sound");
const QString newNoteSound = QStringLiteral("workspace.newNoteSound");
const QString workspaceEnabled = QStringLiteral("workspace.enabled");
const QString markDoneOnCopy = QStringLiteral("workspace.markDoneOnCopy");
const QString sendDelivery = QStringLiteral("workspace.sendDelivery");
} // namespace Key

const QStringList kVisibilities{QStringLiteral("alwaysShow"), QStringLiteral("onHover"), QStringLiteral("hidden")};
const QStringList kEdges{QStringLiteral("right"), QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("bottom")};
const QStringList kDeliveries{QStringLiteral("copy"), QStringLiteral("paste"), QStringLiteral("pasteAndSend")};
const QStringList kSounds{QStringLiteral("none"), QStringLiteral("tink"), QStringLiteral("pop"),
                          QStringLiteral("bottle"), QStringLiteral("purr"), QStringLiteral("morse")};
const QList<double> kSpeeds{40, 50, 60, 80, 2000};
constexpr double kInstant = 2000;

// Linux has no approval step for autostart entries, so only the refusal text exists.
const QString kRefused = QStringLiteral("Your desktop refused this — check that ~/.config/autostart can be written.");

bool isString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

// Exact, case-sensitive match of a stored string against the raw values.
QString rawValue(const QSettings& defaults, const QString& key, const QStringList& allowed, const QString& fallback)
{
    const QVariant value = defaults.value(key);
    if (isString(value) && allowed.contains(value.toString()))
        return value.toString();
    return fallback;
}

double speedValue(const QSettings& defaults)
{
    const QVariant value = defaults.value(Key::spacesSpeed);
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        number = value.toDouble();
        break;
    case QMetaType::QString:
        number = value.toString().trimmed().toDouble();
        break;
    default:
        break;
    }
    return kSpeeds.contains(number) ? number : kInstant;
}

QSet<QString> stringSet(const QSettings& defaults, const QString& key)
{
    const QVariant value = defaults.value(key);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {};
    QSet<QString> set;
    for (const QVariant& item : value.toList()) {
        if (!isString(item))
            return {};
        set.insert(item.toString());
    }
    return set;
}

} // namespace

bool Preferences::boolValue(const QSettings& defaults, const QString& key)
{
    const QVariant value = defaults.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && number != 0;
    }
    default:
        return false;
    }
}

bool Preferences::strictBool(const QSettings& defaults, const QString& key, bool fallback)
{
    const QVariant value = defaults.value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

Preferences::Preferences(QSettings& defaults, platform::Autostart& autostart, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_autostart(autostart)
{
    m_isFirstLaunch = !boolValue(defaults, Key::hasLaunchedBefore);
    defaults.setValue(Key::hasLaunchedBefore, true);

    m_disconnectedProviders = stringSet(defaults, Key::hiddenProviders);
    m_notchVisibility = rawValue(defaults, Key::notchVisibility, kVisibilities, QStringLiteral("onHover"));
    m_appPresence = AppPresence::fromRawValue(defaults.value(Key::appPresence).toString()).value_or(AppPresence::Dock);
    if (!isString(defaults.value(Key::appPresence)))
        m_appPresence = AppPresence::Dock;
    m_notchEdge = rawValue(defaults, Key::notchEdge, kEdges, QStringLiteral("right"));
    const QVariant version = defaults.value(Key::lastSeenVersion);
    if (isString(version))
        m_lastSeenVersion = version.toString();
    m_launchAtLogin = autostart.isEnabled();
    m_spacesEnabled = boolValue(defaults, Key::spacesEnabled);
    m_announcesSpaceChanges = strictBool(defaults, Key::spacesAnnounce, true);
    m_announcesAgentTurns = strictBool(defaults, Key::agentsAnnounceTurns, true);
    m_agentTurnSound = rawValue(defaults, Key::agentsTurnSound, kSounds, QStringLiteral("purr"));
    m_spacesSwipeOverride = boolValue(defaults, Key::spacesSwipeOverride);
    m_spacesSpeed = speedValue(defaults);
    m_spacesOverlayDetection = strictBool(defaults, Key::spacesOverlayDetection, true);
    m_showsSpaceInMenuBar = boolValue(defaults, Key::spacesMenuBarNumber);
    m_captureEnabled = boolValue(defaults, Key::captureEnabled);
    m_captureClipboardFallback = strictBool(defaults, Key::captureClipboardFallback, true);
    m_captureSound = rawValue(defaults, Key::captureSound, kSounds, QStringLiteral("pop"));
    m_newNoteSound = rawValue(defaults, Key::newNoteSound, kSounds, QStringLiteral("none"));
    m_workspaceEnabled = strictBool(defaults, Key::workspaceEnabled, true);
    m_marksDoneOnCopy = boolValue(defaults, Key::markDoneOnCopy);
    m_sendDelivery = rawValue(defaults, Key::sendDelivery, kDeliveries, QStringLiteral("paste"));
}

// Publish first, then write: the pattern of every plain setting.
#define TV_ASSIGN(member, signal, key, stored)                                                                       \
    Q_EMIT aboutToChange();                                                                                          \
    member = value;                                                                                                  \
    Q_EMIT signal(member);                                                                                           \
    m_defaults.setValue(key, stored)

void Preferences::setDisconnectedProviders(const QSet<QString>& value)
{
    Q_EMIT aboutToChange();
    m_disconnectedProviders = value;
    Q_EMIT disconnectedProvidersChanged(m_disconnectedProviders);
    persistDisconnectedProviders();
}

void Preferences::persistDisconnectedProviders()
{
    m_defaults.setValue(Key::hiddenProviders, QStringList(m_disconnectedProviders.begin(), m_disconnectedProviders.end()));
}

void Preferences::setNotchVisibility(const QString& value)
{
    if (!kVisibilities.contains(value))
        return;
    TV_ASSIGN(m_notchVisibility, notchVisibilityChanged, Key::notchVisibility, value);
}

void Preferences::setNotchEdge(const QString& value)
{
    if (!kEdges.contains(value))
        return;
    TV_ASSIGN(m_notchEdge, notchEdgeChanged, Key::notchEdge, value);
}

void Preferences::setAppPresence(AppPresence value)
{
    TV_ASSIGN(m_appPresence, appPresenceChanged, Key::appPresence, value.rawValue());
}

void Preferences::setLastSeenVersion(const std::optional<QString>& value)
{
    Q_EMIT aboutToChange();
    m_lastSeenVersion = value;
    Q_EMIT lastSeenVersionChanged(m_lastSeenVersion);
    persistLastSeenVersion();
}

void Preferences::persistLastSeenVersion()
{
    if (m_lastSeenVersion)
        m_defaults.setValue(Key::lastSeenVersion, *m_lastSeenVersion);
    else
        m_defaults.remove(Key::lastSeenVersion);
}

void Preferences::setWorkspaceEnabled(bool value) { TV_ASSIGN(m_workspaceEnabled, workspaceEnabledChanged, Key::workspaceEnabled, value); }
void Preferences::setMarksDoneOnCopy(bool value) { TV_ASSIGN(m_marksDoneOnCopy, marksDoneOnCopyChanged, Key::markDoneOnCopy, value); }

void Preferences::setSendDelivery(const QString& value)
{
    if (!kDeliveries.contains(value))
        return;
    TV_ASSIGN(m_sendDelivery, sendDeliveryChanged, Key::sendDelivery, value);
}

void Preferences::setCaptureEnabled(bool value) { TV_ASSIGN(m_captureEnabled, captureEnabledChanged, Key::captureEnabled, value); }

void Preferences::setCaptureClipboardFallback(bool value)
{
    TV_ASSIGN(m_captureClipboardFallback, captureClipboardFallbackChanged, Key::captureClipboardFallback, value);
}

void Preferences::setCaptureSound(const QString& value)
{
    if (!kSounds.contains(value))
        return;
    TV_ASSIGN(m_captureSound, captureSoundChanged, Key::captureSound, value);
}

void Preferences::setNewNoteSound(const QString& value)
{
    if (!kSounds.contains(value))
        return;
    TV_ASSIGN(m_newNoteSound, newNoteSoundChanged, Key::newNoteSound, value);
}

void Preferences::setSpacesEnabled(bool value) { TV_ASSIGN(m_spacesEnabled, spacesEnabledChanged, Key::spacesEnabled, value); }

void Preferences::setAnnouncesSpaceChanges(bool value)
{
    TV_ASSIGN(m_announcesSpaceChanges, announcesSpaceChangesChanged, Key::spacesAnnounce, value);
}

void Preferences::setAnnouncesAgentTurns(bool value)
{
    TV_ASSIGN(m_announcesAgentTurns, announcesAgentTurnsChanged, Key::agentsAnnounceTurns, value);
}

void Preferences::setAgentTurnSound(const QString& value)
{
    if (!kSounds.contains(value))
        return;
    TV_ASSIGN(m_agentTurnSound, agentTurnSoundChanged, Key::agentsTurnSound, value);
}

void Preferences::setSpacesSwipeOverride(bool value)
{
    TV_ASSIGN(m_spacesSwipeOverride, spacesSwipeOverrideChanged, Key::spacesSwipeOverride, value);
}

void Preferences::setSpacesSpeed(double value)
{
    if (!kSpeeds.contains(value))
        return;
    TV_ASSIGN(m_spacesSpeed, spacesSpeedChanged, Key::spacesSpeed, value);
}

void Preferences::setSpacesOverlayDetection(bool value)
{
    TV_ASSIGN(m_spacesOverlayDetection, spacesOverlayDetectionChanged, Key::spacesOverlayDetection, value);
}

void Preferences::setShowsSpaceInMenuBar(bool value)
{
    TV_ASSIGN(m_showsSpaceInMenuBar, showsSpaceInMenuBarChanged, Key::spacesMenuBarNumber, value);
}

#undef TV_ASSIGN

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
    qCWarning(Log::usage).noquote() << "launch at login failed:" << *failure;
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

void Preferences::resetToDefaults()
{
    setNotchVisibility(QStringLiteral("onHover"));
    setNotchEdge(QStringLiteral("right"));
    setAppPresence(AppPresence::Dock);
    setWorkspaceEnabled(true);
    setMarksDoneOnCopy(false);
    setSendDelivery(QStringLiteral("paste"));
    setCaptureEnabled(false);
    setCaptureClipboardFallback(true);
    setCaptureSound(QStringLiteral("pop"));
    setNewNoteSound(QStringLiteral("none"));
    setSpacesEnabled(false);
    setAnnouncesSpaceChanges(true);
    setAnnouncesAgentTurns(true);
    setAgentTurnSound(QStringLiteral("purr"));
    setSpacesSwipeOverride(false);
    setSpacesSpeed(kInstant);
    setSpacesOverlayDetection(true);
    setShowsSpaceInMenuBar(false);
}
