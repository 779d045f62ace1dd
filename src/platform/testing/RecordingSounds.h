#pragma once

#include "platform/Sounds.h"

namespace platform {

class RecordingSounds final : public Sounds {
public:
    void play(const QString& themeName) override { played.append(themeName); }
    QStringList played;
};

} // namespace platform
