#include "input/ShortcutStore.h"

#include "core/Log.h"
#include "core/PreferenceTable.h"

#include <QJsonDocument>
#include <QSettings>

#include <algorithm>

namespace input {

namespace {

QSet<ShortcutCommand> storedDisabled(const QSettings& defaults)
{
    QSet<ShortcutCommand> result;
    for (const QString& raw : PreferenceTable::read(defaults, PreferenceKey::ShortcutsDisabled).toStringList())
        if (const auto command = shortcutCommandFromRawValue(raw))
            result.insert(*command);
    return result;
}

} // namespace

ShortcutStore::ShortcutStore(QSettings& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    if (defaults.contains(PreferenceTable::key(PreferenceKey::ShortcutOverrides))) {
        const QByteArray data = PreferenceTable::read(defaults, PreferenceKey::ShortcutOverrides).toByteArray();
        if (const auto overrides = decodeOverrides(data))
            m_overrides = *overrides;
        else
            qCWarning(Log::shortcuts) << "stored shortcut overrides are unreadable; using the defaults";
    }
    m_disabled = storedDisabled(defaults);
    m_window = PreferenceTable::read(defaults, PreferenceKey::ShortcutsDoubleTapWindow).toDouble();
}

QByteArray ShortcutStore::encodeOverrides(const QHash<ShortcutCommand, ShortcutBinding>& overrides)
{
    QJsonObject document;
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        document.insert(rawValue(it.key()), it.value().toJson());
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

std::optional<QHash<ShortcutCommand, ShortcutBinding>> ShortcutStore::decodeOverrides(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QHash<ShortcutCommand, ShortcutBinding> result;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Every member must be a binding, even one whose name we then skip.
        if (!it.value().isObject())
            return std::nullopt;
        const auto binding = ShortcutBinding::fromJson(it.value().toObject());
        if (!binding)
            return std::nullopt;
        if (const auto command = shortcutCommandFromRawValue(it.key()))
            result.insert(*command, *binding);
    }
    return result;
}

void ShortcutStore::setOverride(ShortcutCommand command, const ShortcutBinding& binding)
{
    m_overrides.insert(command, binding);
    Q_EMIT overridesChanged();
}

void ShortcutStore::removeOverride(ShortcutCommand command)
{
    m_overrides.remove(command);
    Q_EMIT overridesChanged();
}

ShortcutBinding ShortcutStore::binding(ShortcutCommand command) const
{
    const auto it = m_overrides.constFind(command);
    return it != m_overrides.constEnd() ? *it : defaultBinding(command);
}

std::optional<ShortcutCommand> ShortcutStore::conflictingCommand(const ShortcutBinding& candidate,
                                                                 std::optional<ShortcutCommand> excluding) const
{
    if (candidate.isOff())
        return std::nullopt;
    for (const ShortcutCommand command : allShortcutCommands()) {
        if (command == excluding)
            continue;
        // Same kind and same payload: equality of bindings is exactly that.
        if (binding(command) == candidate)
            return command;
    }
    return std::nullopt;
}

bool ShortcutStore::isAtDefaults() const
{
    return m_overrides.isEmpty() && m_disabled.isEmpty() && m_window == PreferenceTable::entry(PreferenceKey::ShortcutsDoubleTapWindow).fallback.toDouble();
}

void ShortcutStore::saveOverrides()
{
    PreferenceTable::write(m_defaults, PreferenceKey::ShortcutOverrides, encodeOverrides(m_overrides));
}

void ShortcutStore::setEnabled(bool enabled, ShortcutCommand command)
{
    if (enabled)
        m_disabled.remove(command);
    else
        m_disabled.insert(command);
    Q_EMIT disabledChanged();
    QStringList raw;
    for (const ShortcutCommand c : m_disabled)
        raw.append(rawValue(c));
    std::sort(raw.begin(), raw.end());
    PreferenceTable::write(m_defaults, PreferenceKey::ShortcutsDisabled, raw);
}

void ShortcutStore::setDoubleTapWindow(double seconds)
{
    m_window = seconds;
    Q_EMIT doubleTapWindowChanged(seconds);
    PreferenceTable::write(m_defaults, PreferenceKey::ShortcutsDoubleTapWindow, seconds);
}

void ShortcutStore::restoreDefaults()
{
    m_overrides.clear();
    Q_EMIT overridesChanged();
    m_disabled.clear();
    Q_EMIT disabledChanged();
    setDoubleTapWindow(PreferenceTable::entry(PreferenceKey::ShortcutsDoubleTapWindow).fallback.toDouble());
    saveOverrides();
    PreferenceTable::write(m_defaults, PreferenceKey::ShortcutsDisabled, QVariant());
}

} // namespace input

#include "moc_ShortcutStore.cpp"
