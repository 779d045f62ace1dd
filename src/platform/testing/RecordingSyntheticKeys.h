#pragma once

#include "platform/SyntheticKeys.h"

namespace platform {

// Records every posted chord; the held modifiers are what the test sets.
class RecordingSyntheticKeys final : public SyntheticKeys {
public:
    struct Chord {
        std::uint32_t keysym;
        unsigned int modifiers;
        friend bool operator==(const Chord&, const Chord&) = default;
    };

    bool post(std::uint32_t keysym, unsigned int modifiers) override;
    unsigned int heldModifiers() override { return held; }
    bool isKeyboardHeldElsewhere() override { return grabbedElsewhere; }

    QList<Chord> posted;
    unsigned int held = 0;
    bool grabbedElsewhere = false;
    bool refuse = false;
    // Runs after each recorded chord (a test's stand-in for the receiving application).
    std::function<void(const Chord&)> onPost;
};

} // namespace platform
