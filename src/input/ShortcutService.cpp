#include "input/ShortcutService.h"

#include "core/Log.h"
#include "input/AccessibilityPermission.h"
#include "platform/Keyboard.h"

#include <QPointer>

namespace input {

namespace {

// Keys that change the keyboard state without being one of our modifier keys; like a
// modifier they neither tap nor cancel a pending tap.
bool isLockOrShiftLevelKey(std::uint32_t keysym)
{
    switch (keysym) {
    case 0xffe5: // Caps_Lock
    case 0xffe6: // Shift_Lock
    case 0xff7f: // Num_Lock
    case 0xfe03: // ISO_Level3_Shift
    case 0xffe7: // Meta_L
    case 0xffe8: // Meta_R
    case 0xffed: // Hyper_L
    case 0xffee: // Hyper_R
        return true;
    default:
        return false;
    }
}

} // namespace

ShortcutService::ShortcutService(ShortcutStore& store, AccessibilityPermission& permission,
                                 platform::GlobalHotKeys& hotKeys, platform::KeyEventTap& keyTap, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_permission(permission)
    , m_hotKeys(hotKeys)
    , m_keyTap(keyTap)
{
}

ShortcutService::~ShortcutService()
{
    if (m_started)
        stop();
}

void ShortcutService::setActiveFeatures(const QSet<ShortcutFeature>& features)
{
    if (features == m_activeFeatures)
        return;
    m_activeFeatures = features;
    applyBindings();
}

void ShortcutService::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    applyBindings();
    Q_EMIT suspendedChanged(suspended);
}

void ShortcutService::start()
{
    if (m_started)
        return;
    m_started = true;
    m_subscriptions = {
        connect(&m_store, &ShortcutStore::overridesChanged, this, &ShortcutService::applyBindings),
        connect(&m_store, &ShortcutStore::disabledChanged, this, &ShortcutService::applyBindings),
        connect(&m_store, &ShortcutStore::doubleTapWindowChanged, this, &ShortcutService::applyBindings),
        connect(&m_permission, &AccessibilityPermission::trustedChanged, this, &ShortcutService::applyBindings),
    };
    applyBindings();
}

void ShortcutService::stop()
{
    m_started = false;
    for (const auto& connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    unbindAll();
    setListening(false);
}

void ShortcutService::unbindAll()
{
    m_hotKeys.unregisterAll();
    m_keyTap.stop();
    m_detectors.clear();
}

QList<ShortcutCommand> ShortcutService::activeCommands() const
{
    QList<ShortcutCommand> result;
    if (m_suspended)
        return result;
    for (const ShortcutCommand command : allShortcutCommands()) {
        if (!m_activeFeatures.contains(feature(command)) || !m_store.isEnabled(command))
            continue;
        if (!m_store.binding(command).isOff())
            result.append(command);
    }
    return result;
}

void ShortcutService::applyBindings()
{
    if (!m_started)
        return;
    unbindAll();
    bool tapBound = false;
    for (const ShortcutCommand command : activeCommands()) {
        const ShortcutBinding binding = m_store.binding(command);
        if (binding.isChord()) {
            const std::uint32_t keysym = keysymForKeyCode(binding.chord.keyCode);
            const unsigned int mask = KeyModifiers::fromCarbonMask(binding.chord.modifiers).xMask();
            QPointer<ShortcutService> self(this);
            const int status = keysym == 0 ? -1 : m_hotKeys.registerHotKey(keysym, mask, [self, command] {
                if (self)
                    self->trigger(command);
            });
            if (status != 0)
                qCWarning(Log::shortcuts).noquote() << QStringLiteral("could not register %1: %2").arg(binding.chord.text()).arg(status);
        } else if (binding.isDoubleTap()) {
            m_detectors.insert(command, DoubleTapDetector(m_store.doubleTapWindow()));
            tapBound = true;
        }
    }
    if (tapBound && m_permission.isTrusted()) {
        QPointer<ShortcutService> self(this);
        m_keyTap.start([self](const platform::RawKeyEvent& event) {
            if (self)
                self->handleKeyEvent(event);
        });
        setListening(m_keyTap.isRunning());
    } else {
        setListening(false);
    }
}

void ShortcutService::setListening(bool listening)
{
    if (listening == m_listening)
        return;
    m_listening = listening;
    Q_EMIT listeningForTapsChanged(listening);
}

void ShortcutService::cancelPendingTaps()
{
    for (auto it = m_detectors.begin(); it != m_detectors.end(); ++it)
        it->firstPress.reset();
}

void ShortcutService::handleKeyEvent(const platform::RawKeyEvent& event)
{
    if (!m_permission.isTrusted()) {
        cancelPendingTaps();
        return;
    }
    if (const auto key = modifierKeyFromKeysym(event.keysym)) {
        const KeyModifiers held = KeyModifiers::fromXState(event.held).without(modifierBit(*key));
        handleModifier(*key, event.isDown, held, event.timestamp);
        return;
    }
    if (event.isDown && !isLockOrShiftLevelKey(event.keysym))
        cancelPendingTaps(); // any ordinary key between two taps cancels the pair
}

void ShortcutService::handleModifier(ModifierKey key, bool isDown, KeyModifiers held, double timestamp)
{
    QList<ShortcutCommand> fired;
    for (auto it = m_detectors.begin(); it != m_detectors.end(); ++it) {
        const ShortcutBinding binding = m_store.binding(it.key());
        if (!binding.isDoubleTap())
            continue;
        if (binding.key == key) {
            if (binding.holding == held) {
                if (it->registerPress(isDown, timestamp))
                    fired.append(it.key());
            } else {
                it->firstPress.reset();
            }
        } else if (isDown && key != ModifierKey::function && !binding.holding.contains(modifierBit(key))) {
            it->firstPress.reset();
        }
    }
    // The handler may change the bindings, so it runs after the walk.
    for (const ShortcutCommand command : fired)
        trigger(command);
}

void ShortcutService::trigger(ShortcutCommand command)
{
    if (m_handler)
        m_handler(command);
}

} // namespace input

#include "moc_ShortcutService.cpp"
