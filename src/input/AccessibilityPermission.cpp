#include "input/AccessibilityPermission.h"

namespace input {

AccessibilityPermission::AccessibilityPermission(platform::KeyAccess& access, QObject* parent)
    : QObject(parent), m_access(&access), m_trusted(access.state().granted())
{
    connect(&access, &platform::KeyAccess::changed, this,
            [this](const platform::KeyAccessState& state) { take(state.granted()); });
}

AccessibilityPermission::AccessibilityPermission(std::function<bool()> check, QObject* parent)
    : QObject(parent), m_check(std::move(check)), m_trusted(m_check ? m_check() : false)
{
}

AccessibilityPermission::~AccessibilityPermission() = default;

QString AccessibilityPermission::missingReason() const
{
    if (m_trusted)
        return {};
    if (m_access)
        return m_access->state().missingReason();
    return platform::KeyAccessState().missingReason();
}

void AccessibilityPermission::take(bool trusted)
{
    if (trusted == m_trusted)
        return;
    m_trusted = trusted;
    Q_EMIT trustedChanged(trusted);
}

void AccessibilityPermission::refresh()
{
    if (m_access)
        take(m_access->state().granted());
    else if (m_check)
        take(m_check());
}

void AccessibilityPermission::request()
{
    if (m_access)
        m_access->recheck(); // announces a change through the connection above
    refresh();
}

} // namespace input

#include "moc_AccessibilityPermission.cpp"
