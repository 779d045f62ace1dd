#pragma once

#include "input/DoubleTapDetector.h"
#include "input/ShortcutBinding.h"
#include "input/ShortcutStore.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>

namespace platform {
class GlobalHotKeys;
class KeyEventTap;
struct RawKeyEvent;
} // namespace platform

namespace input {

class AccessibilityPermission;

inline size_t qHash(ShortcutFeature feature, size_t seed = 0) { return ::qHash(int(feature), seed); }

// Turns the store's effective bindings into live, session-wide shortcuts: chords become
// global hot keys, double taps are detected from the raw key stream (which needs the key
// access capability). Every triggered command goes to the one handler. Bindings
// are re-applied whenever the store, the trust state, the active features or the
// suspension change. GUI thread only.
class ShortcutService final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(ShortcutCommand)>;

    ShortcutService(ShortcutStore& store, AccessibilityPermission& permission, platform::GlobalHotKeys& hotKeys,
                    platform::KeyEventTap& keyTap, QObject* parent = nullptr);
    ~ShortcutService() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QSet<ShortcutFeature> activeFeatures() const { return m_activeFeatures; }
    // Re-applies when the set really changed.
    void setActiveFeatures(const QSet<ShortcutFeature>& features);

    bool isSuspended() const { return m_suspended; }
    // Re-applies when the value changed (the recorder suspends while it listens).
    void setSuspended(bool suspended);

    bool isStarted() const { return m_started; }
    bool isListeningForTaps() const { return m_listening; }
    const QHash<ShortcutCommand, DoubleTapDetector>& detectors() const { return m_detectors; }

    void start();
    void stop();
    void applyBindings();
    // Empty while suspended; else the commands of active features, not switched off,
    // not bound to off, in command order.
    QList<ShortcutCommand> activeCommands() const;
    // Forgets the first tap of every detector.
    void cancelPendingTaps();

    // One key event from the tap, public for tests.
    void handleKeyEvent(const platform::RawKeyEvent& event);

Q_SIGNALS:
    void listeningForTapsChanged(bool listening);
    void suspendedChanged(bool suspended);

private:
    void unbindAll();
    void setListening(bool listening);
    void handleModifier(ModifierKey key, bool isDown, KeyModifiers held, double timestamp);
    void trigger(ShortcutCommand command);

    ShortcutStore& m_store;
    AccessibilityPermission& m_permission;
    platform::GlobalHotKeys& m_hotKeys;
    platform::KeyEventTap& m_keyTap;
    Handler m_handler;
    QSet<ShortcutFeature> m_activeFeatures;
    QHash<ShortcutCommand, DoubleTapDetector> m_detectors;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_started = false;
    bool m_suspended = false;
    bool m_listening = false;
};

} // namespace input
