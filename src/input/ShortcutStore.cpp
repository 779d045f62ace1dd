#include "input/ShortcutStore.h"

#include "app/core/Log.h"

#include <QJsonDocument>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace input {

namespace {

const QString kOverridesKey = QStringLiteral("shortcuts.overrides");
const QString kDisabledKey = QStringLiteral("shortcuts.disabled");
const QString kWindowKey = QStringLiteral("shortcuts.doubleTapWindow");

double storedWindow(const QSettings& defaults)
{
    const QVariant value = defaults.value(kWindowKey);
    double seconds = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        seconds = value.toDouble();
        break;
    case QMetaType::QString:
        seconds = value.toString().trimmed().toDouble();
        break;
    default:
        break;
    }
    return std::isfinite(seconds) && seconds > 0 ? seconds : ShortcutStore::kDefaultWindow;
}

QSet<ShortcutCommand> storedDisabled(const QSettings& defaults)
{
    QSet<ShortcutCommand> result;
    const QVariant value = defaults.value(kDisabledKey);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return result;
    const QVariantList items = value.toList();
    for (const QVariant& item : items)
        if (item.typeId() != QMetaType::QString)
            return {};
    for (const QVariant& item : items)
        if (const auto command = shortcutCommandFromRawValue(item.toString()))
            result.insert(*command);
    return result;
}

} // namespace

ShortcutStore::ShortcutStore(QSettings& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    const QVariant data = defaults.value(kOverridesKey);
    if (data.isValid()) {
        if (const auto overrides = decodeOverrides(data.toByteArray()))
            m_overrides = *overrides;
        else
            qCWarning(Log::shortcuts) << "stored shortcut overrides are unreadable; using the defaults";
    }
    m_disabled = storedDisabled(defaults);
    m_window = storedWindow(defaults);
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

void ShortcutStore::setOverrides(const QHash<ShortcutCommand, ShortcutBinding>& overrides)
{
    m_overrides = overrides;
    Q_EMIT overridesChanged();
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
    return m_overrides.isEmpty() && m_disabled.isEmpty() && m_window == kDefaultWindow;
}

void ShortcutStore::saveOverrides()
{
    m_defaults.setValue(kOverridesKey, encodeOverrides(m_overrides));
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
    m_defaults.setValue(kDisabledKey, raw);
}

void ShortcutStore::setDoubleTapWindow(double seconds)
{
    m_window = seconds;
    Q_EMIT doubleTapWindowChanged(seconds);
    m_defaults.setValue(kWindowKey, seconds);
}

void ShortcutStore::restoreDefaults()
{
    m_overrides.clear();
    Q_EMIT overridesChanged();
    m_disabled.clear();
    Q_EMIT disabledChanged();
    setDoubleTapWindow(kDefaultWindow);
    saveOverrides();
    m_defaults.remove(kDisabledKey);
}

} // namespace input
