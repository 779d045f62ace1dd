#pragma once

#include "platform/Autostart.h"

namespace platform {

// A test double: records calls and can refuse.
class FakeAutostart final : public Autostart {
public:
    bool isEnabled() const override { return m_enabled; }
    std::optional<QString> setEnabled(bool enabled) override
    {
        m_calls.append(enabled ? QStringLiteral("enable") : QStringLiteral("disable"));
        if (m_refusal)
            return m_refusal;
        m_enabled = enabled;
        return std::nullopt;
    }
    void setState(bool enabled) { m_enabled = enabled; }
    void refuseWith(std::optional<QString> code) { m_refusal = std::move(code); }
    const QStringList& calls() const { return m_calls; }

private:
    bool m_enabled = false;
    std::optional<QString> m_refusal;
    QStringList m_calls;
};

} // namespace platform
