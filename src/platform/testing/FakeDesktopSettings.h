#pragma once

#include "platform/DesktopSettings.h"

namespace platform {

// The test double: the test sets the answer; a change is announced like the
// desktop's.
class FakeDesktopSettings final : public DesktopSettings {
    Q_OBJECT
public:
    using DesktopSettings::DesktopSettings;

    bool reduceMotion() const override { return m_reduceMotion; }
    void setReduceMotion(bool on)
    {
        if (on == m_reduceMotion)
            return;
        m_reduceMotion = on;
        Q_EMIT reduceMotionChanged(on);
    }

private:
    bool m_reduceMotion = false;
};

} // namespace platform
