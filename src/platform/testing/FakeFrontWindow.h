#pragma once

#include "platform/FrontWindow.h"

namespace platform {

// The window in front is whatever the test says.
class FakeFrontWindow final : public FrontWindow {
public:
    std::optional<AppWindow> activeWindow() override { return active; }
    std::optional<AppWindow> active;
};

} // namespace platform
