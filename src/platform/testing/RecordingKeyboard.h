#pragma once

#include "platform/Keyboard.h"

namespace platform {

// Test doubles: they record what the code asked for and let the test press keys.
class RecordingHotKeys final : public GlobalHotKeys {
public:
    struct Registration {
        std::uint32_t keysym;
        unsigned int modifiers;
        std::function<void()> pressed;
    };

    int registerHotKey(std::uint32_t keysym, unsigned int modifiers, std::function<void()> pressed) override;
    void unregisterAll() override { registrations.clear(); }

    // Fires the registration of this key, if any; answers whether one fired.
    bool press(std::uint32_t keysym, unsigned int modifiers);

    std::vector<Registration> registrations;
    // Keys (keysym, modifiers) the double refuses with refusalCode.
    std::vector<std::pair<std::uint32_t, unsigned int>> refused;
    int refusalCode = 10;
};

class RecordingKeyEventTap final : public KeyEventTap {
public:
    bool start(std::function<void(const RawKeyEvent&)> onEvent) override;
    void stop() override { m_onEvent = nullptr; }
    bool isRunning() const override { return bool(m_onEvent); }

    // Delivers an event when running.
    void send(const RawKeyEvent& event);

    bool available = true;
    int starts = 0;

private:
    std::function<void(const RawKeyEvent&)> m_onEvent;
};

} // namespace platform
