#pragma once

#include "input/ShortcutBinding.h"

#include <QHash>
#include <QObject>
#include <QSet>

class QSettings;

namespace input {

inline size_t qHash(ShortcutCommand command, size_t seed = 0) { return ::qHash(int(command), seed); }

// The user's shortcut choices over the user defaults: overrides of the built-in
// bindings, commands switched off, and the double-tap window. Loaded once; every change
// is announced; each kind is written back by its own operation. GUI thread only.
//
// Keys (see PreferenceTable): "shortcuts.overrides" (JSON object bytes, command raw value ->
// binding), "shortcuts.disabled" (sorted raw values), "shortcuts.doubleTapWindow" (seconds).
class ShortcutStore final : public QObject {
    Q_OBJECT

public:
    explicit ShortcutStore(QSettings& defaults, QObject* parent = nullptr);

    const QHash<ShortcutCommand, ShortcutBinding>& overrides() const { return m_overrides; }
    const QSet<ShortcutCommand>& disabled() const { return m_disabled; }
    double doubleTapWindow() const { return m_window; }

    // Announces the change; writes nothing (saveOverrides does).
    void setOverride(ShortcutCommand command, const ShortcutBinding& binding);
    void removeOverride(ShortcutCommand command);

    // The override, else the built-in default.
    ShortcutBinding binding(ShortcutCommand command) const;
    bool usesDefault(ShortcutCommand command) const { return !m_overrides.contains(command); }
    bool isEnabled(ShortcutCommand command) const { return !m_disabled.contains(command); }
    // The first other command (in command order) whose effective binding is the same
    // shortcut; disabled commands count. Never for off.
    std::optional<ShortcutCommand> conflictingCommand(const ShortcutBinding& binding,
                                                      std::optional<ShortcutCommand> excluding = std::nullopt) const;
    // Nothing differs from the defaults: no override, nothing off, window 0.4.
    bool isAtDefaults() const;

    void saveOverrides();
    void setEnabled(bool enabled, ShortcutCommand command);
    // Callers pass a finite value greater than zero.
    void setDoubleTapWindow(double seconds);
    void restoreDefaults();

    // The overrides document, exposed for tests. Reading answers none when the bytes
    // are no JSON object or any one binding is unreadable; unknown commands are skipped.
    static QByteArray encodeOverrides(const QHash<ShortcutCommand, ShortcutBinding>& overrides);
    static std::optional<QHash<ShortcutCommand, ShortcutBinding>> decodeOverrides(const QByteArray& data);

Q_SIGNALS:
    void overridesChanged();
    void disabledChanged();
    void doubleTapWindowChanged(double seconds);

private:
    QSettings& m_defaults;
    QHash<ShortcutCommand, ShortcutBinding> m_overrides;
    QSet<ShortcutCommand> m_disabled;
    double m_window = 0;
};

} // namespace input
