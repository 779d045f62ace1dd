#pragma once

#include "platform/FocusedText.h"

namespace platform {

// The processes whose focus is in a text are whatever the test says; asks are counted.
class FakeFocusedText final : public FocusedText {
public:
    bool isAvailable() override { return available; }
    bool hasFocusedEditableText(qint32 pid) override
    {
        ++asks;
        return available && focused.count(pid) > 0;
    }

    bool available = true;
    std::set<qint32> focused;
    int asks = 0;
};

} // namespace platform
