#pragma once

#include "input/ShortcutRecording.h"

#include <QPushButton>

#include <functional>

class QKeyEvent;

namespace input {

class ShortcutService;
class ShortcutStore;

// The settings control that records a new binding for one command: click, then press a
// chord (Ctrl, Alt or Super with a key) or tap a modifier key twice. Escape cancels,
// Backspace switches the command off. While recording, the shortcut service is
// suspended and this application's key presses come here instead of to any window.
class ShortcutRecorderField final : public QPushButton {
    Q_OBJECT

public:
    ShortcutRecorderField(ShortcutCommand command, ShortcutStore& store, ShortcutService& service,
                          QWidget* parent = nullptr);
    ~ShortcutRecorderField() override;

    ShortcutCommand command() const { return m_command; }
    bool isRecording() const { return m_recording.has_value(); }
    // "Press keys…" while recording, else the title of the effective binding.
    QString label() const;

    void toggleRecording();
    void startRecording();
    void stopRecording();
    void apply(const std::optional<ShortcutRecording::Outcome>& outcome);

    // The refusal sound; the system beep unless a test replaces it.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // What one key event means while recording, public for tests: answers whether the
    // event is swallowed.
    bool handleKeyEvent(QKeyEvent* event);

Q_SIGNALS:
    // The conflict message of this command; empty clears it.
    void conflictChanged(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    ShortcutCommand m_command;
    ShortcutStore& m_store;
    ShortcutService& m_service;
    std::optional<ShortcutRecording> m_recording;
    std::function<void()> m_beep;
};

} // namespace input
