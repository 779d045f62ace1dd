#include "input/NoteSound.h"

#include "platform/Sounds.h"

namespace input {

namespace {

struct Entry {
    NoteSound sound;
    const char* raw;
    const char* title;
    const char* theme; // the closest sound of the freedesktop theme
};

constexpr Entry kSounds[] = {
    {NoteSound::none, "none", "None", ""},
    {NoteSound::tink, "tink", "Tink", "message"},
    {NoteSound::pop, "pop", "Pop", "bell"},
    {NoteSound::bottle, "bottle", "Bottle", "complete"},
    {NoteSound::purr, "purr", "Purr", "dialog-information"},
    {NoteSound::morse, "morse", "Morse", "message-new-instant"},
};

const Entry& entry(NoteSound sound)
{
    return kSounds[int(sound)];
}

} // namespace

QList<NoteSound> allNoteSounds()
{
    QList<NoteSound> all;
    for (const Entry& e : kSounds)
        all.append(e.sound);
    return all;
}

QString rawValue(NoteSound sound)
{
    return QString::fromLatin1(entry(sound).raw);
}

std::optional<NoteSound> noteSoundFromRawValue(const QString& raw)
{
    for (const Entry& e : kSounds)
        if (raw == QLatin1String(e.raw))
            return e.sound;
    return std::nullopt;
}

QString title(NoteSound sound)
{
    return QString::fromLatin1(entry(sound).title);
}

QString themeSoundName(NoteSound sound)
{
    return QString::fromLatin1(entry(sound).theme);
}

void play(NoteSound sound, platform::Sounds& sounds)
{
    if (sound != NoteSound::none)
        sounds.play(themeSoundName(sound));
}

} // namespace input
