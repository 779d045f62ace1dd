#pragma once

// The small set of sounds for captures, new notes and agent turns, stored by raw value.

#include <QList>
#include <QString>

#include <optional>

namespace platform {
class Sounds;
}

namespace input {

enum class NoteSound { none, tink, pop, bottle, purr, morse };

// In the order they are offered.
QList<NoteSound> allNoteSounds();
QString rawValue(NoteSound sound);
// Only the six raw values, exactly ("Tink" is not "tink").
std::optional<NoteSound> noteSoundFromRawValue(const QString& raw);
// "None", "Tink", …
QString title(NoteSound sound);
// The freedesktop sound-theme name that stands for it; empty for none.
QString themeSoundName(NoteSound sound);
// Plays it (none plays nothing).
void play(NoteSound sound, platform::Sounds& sounds);

} // namespace input
