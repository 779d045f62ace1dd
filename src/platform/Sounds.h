#pragma once

// Short event sounds by their freedesktop sound-theme name ("message", "bell", …).

#include <QString>
#include <QStringList>

namespace platform {

class Sounds {
public:
    virtual ~Sounds() = default;
    // Plays the sound without waiting; a missing sound or sound server plays nothing.
    virtual void play(const QString& themeName) = 0;
};

// canberra-gtk-play from PATH, started detached with an argument list; silence when it
// is not installed.
class CanberraSounds final : public Sounds {
public:
    void play(const QString& themeName) override;
};

} // namespace platform
