#pragma once

// Whether motion should be reduced: the desktop's "enable animations"
// setting where it can be read (GTK's gtk-enable-animations, KDE's animation
// speed), with an override for tests. With it on, animations become none and
// looping motions stop; changes of state still show.

#include <optional>

namespace ReduceMotion {

bool isOn();
// Forces the answer (tests); none goes back to the desktop's setting.
void setOverride(std::optional<bool> on);
// Reads the desktop's setting again on the next isOn().
void reload();

} // namespace ReduceMotion
