#pragma once

#include "platform/Desktops.h"

namespace platform {

// Test double: a window manager the test sets up. A switch moves `current` (unless
// refused) and records the request; announcements go out when the test calls announce.
class RecordingDesktops final : public Desktops {
public:
    bool isAvailable() const override { return available; }
    std::optional<State> read() const override;
    bool switchTo(int index) override;
    void setWatching(bool on) override { watching = on; }

    // Emits currentChanged while watching.
    void announce();

    bool available = true;
    bool readable = true;
    bool refuseSwitches = false;
    // Moves to the requested desktop at once (as a real window manager does soon after).
    bool followSwitches = true;
    int current = 0;
    int count = 4;
    QString displayID = QStringLiteral("screen-0");
    bool watching = false;
    QList<int> switches;
    mutable int reads = 0;
};

class RecordingWindowList final : public WindowList {
public:
    bool isAvailable() const override { return available; }
    QList<WindowInfo> windows() const override { return list; }
    bool activate(std::uint32_t window) override;

    bool available = true;
    QList<WindowInfo> list;
    QList<std::uint32_t> activated;
};

} // namespace platform
