#include "inputviews/ShortcutRecorderField.h"

#include "input/ShortcutService.h"
#include "input/ShortcutStore.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>

namespace input {

namespace {

constexpr unsigned int kXShift = 1, kXControl = 4, kXAlt = 8, kXSuper = 64;

unsigned int xState(const QKeyEvent* event)
{
    if (event->nativeVirtualKey() != 0)
        return event->nativeModifiers();
    unsigned int state = 0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier) state |= kXShift;
    if (mods & Qt::ControlModifier) state |= kXControl;
    if (mods & Qt::AltModifier) state |= kXAlt;
    if (mods & Qt::MetaModifier) state |= kXSuper;
    return state;
}

// The modifier key of an event: its keysym on X11, else the Qt key (left side).
std::optional<ModifierKey> modifierKeyOf(const QKeyEvent* event)
{
    if (event->nativeVirtualKey() != 0)
        return modifierKeyFromKeysym(event->nativeVirtualKey());
    switch (event->key()) {
    case Qt::Key_Shift: return ModifierKey::leftShift;
    case Qt::Key_Control: return ModifierKey::leftControl;
    case Qt::Key_Alt: return ModifierKey::leftOption;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return ModifierKey::leftCommand;
    case Qt::Key_Super_R: return ModifierKey::rightCommand;
    default: return std::nullopt;
    }
}

bool isModifierQtKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: case Qt::Key_AltGr:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_CapsLock: case Qt::Key_NumLock:
    case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// The keysym of a non-modifier key: X11's own, else one derived from the Qt key.
std::uint32_t keysymOf(const QKeyEvent* event)
{
    if (event->nativeVirtualKey() != 0)
        return event->nativeVirtualKey();
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::uint32_t('a' + (key - Qt::Key_A));
    if (key >= 0x20 && key < 0x7f)
        return std::uint32_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F15)
        return 0xffbe + std::uint32_t(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    default: return 0;
    }
}

} // namespace

ShortcutRecorderField::ShortcutRecorderField(ShortcutCommand command, ShortcutStore& store, ShortcutService& service,
                                             QWidget* parent)
    : QPushButton(parent)
    , m_command(command)
    , m_store(store)
    , m_service(service)
    , m_beep([] { QApplication::beep(); })
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setMinimumWidth(150);
    connect(this, &QPushButton::clicked, this, &ShortcutRecorderField::toggleRecording);
    connect(&m_store, &ShortcutStore::overridesChanged, this, &ShortcutRecorderField::refresh);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            stopRecording();
    });
    refresh();
}

ShortcutRecorderField::~ShortcutRecorderField()
{
    stopRecording();
}

QString ShortcutRecorderField::label() const
{
    return isRecording() ? QStringLiteral("Press keys…") : m_store.binding(m_command).title();
}

void ShortcutRecorderField::refresh()
{
    setText(label());
    setToolTip(isRecording()
                   ? QStringLiteral("Press a key with Ctrl, Alt or Super, or tap a modifier key twice. Escape cancels; Backspace switches it off.")
                   : QStringLiteral("Click, then press the new shortcut."));
}

void ShortcutRecorderField::toggleRecording()
{
    if (isRecording())
        stopRecording();
    else
        startRecording();
}

void ShortcutRecorderField::startRecording()
{
    if (isRecording())
        return;
    m_recording.emplace(m_store.doubleTapWindow());
    Q_EMIT conflictChanged(QString());
    refresh();
    m_service.setSuspended(true); // nothing fires while the keys come here
    qApp->installEventFilter(this);
}

void ShortcutRecorderField::stopRecording()
{
    if (!isRecording())
        return;
    qApp->removeEventFilter(this);
    m_recording.reset();
    refresh();
    m_service.setSuspended(false);
}

void ShortcutRecorderField::apply(const std::optional<ShortcutRecording::Outcome>& outcome)
{
    if (!outcome)
        return;
    using Kind = ShortcutRecording::Outcome::Kind;
    switch (outcome->kind) {
    case Kind::rejected:
        m_beep();
        return;
    case Kind::cancelled:
        stopRecording();
        return;
    case Kind::cleared:
        m_store.setOverride(m_command, ShortcutBinding::off());
        m_store.saveOverrides();
        stopRecording();
        return;
    case Kind::recorded:
        break;
    }
    const ShortcutBinding& binding = outcome->binding;
    if (const auto other = m_store.conflictingCommand(binding, m_command)) {
        m_beep();
        Q_EMIT conflictChanged(binding.title() + QStringLiteral(" is already used by ") + title(*other) + u'.');
        stopRecording();
        return;
    }
    if (binding == defaultBinding(m_command))
        m_store.removeOverride(m_command);
    else
        m_store.setOverride(m_command, binding);
    m_store.saveOverrides();
    stopRecording();
}

bool ShortcutRecorderField::handleKeyEvent(QKeyEvent* event)
{
    if (!m_recording)
        return false;
    const bool down = event->type() == QEvent::KeyPress;
    if (isModifierQtKey(event->key()) || modifierKeyOf(event)) {
        if (event->isAutoRepeat())
            return false;
        if (const auto key = modifierKeyOf(event)) {
            const auto outcome = m_recording->handleFlagsChanged(*key, down, KeyModifiers::fromXState(xState(event)),
                                                                 double(event->timestamp()) / 1000.0);
            apply(outcome);
        }
        return false; // modifier changes pass on unchanged
    }
    if (down)
        apply(m_recording->handleKeyDown(keysymOf(event), xState(event)));
    return true; // every other key press is the recorder's alone
}

bool ShortcutRecorderField::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType() && !watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (!isModifierQtKey(static_cast<QKeyEvent*>(event)->key())) {
            event->accept(); // no menu or window shortcut takes the key
            return true;
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Key events reach the filter once per window and once per widget; the widget's
        // copy is the one that counts.
        if (!watched->isWidgetType())
            return false;
        return handleKeyEvent(static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

void ShortcutRecorderField::hideEvent(QHideEvent* event)
{
    stopRecording();
    QPushButton::hideEvent(event);
}

} // namespace input

#include "moc_ShortcutRecorderField.cpp"
