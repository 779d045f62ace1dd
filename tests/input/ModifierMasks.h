#pragma once

// The X modifier masks, as key events and grabs carry them.
inline constexpr unsigned int kShift = 1, kControl = 4, kAlt = 8, kSuper = 64;
