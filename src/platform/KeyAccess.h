#pragma once

// Whether this session lets the app press keys into other windows and hear every key
// typed: on X11, the XTEST extension and XInput 2 raw key events. An X server inside a
// Wayland session (Xwayland) has both, but hears only the keys typed into X windows, so
// it counts as not letting the app watch keys. A capability of the display: asked once at
// start and again when the display changes, never polled.

#include <QObject>
#include <QString>

#include <memory>

namespace platform {

struct KeyAccessState {
    bool hasDisplay = false;    // an X display could be opened at all
    bool canPostKeys = false;   // XTEST
    bool canWatchKeys = false;  // XInput 2.1 raw key events from every window
    bool insideWayland = false; // the X server is Xwayland

    bool granted() const { return canPostKeys && canWatchKeys; }
    // Why access is missing, in a Linux user's words; empty when it is granted.
    QString missingReason() const;
    friend bool operator==(const KeyAccessState&, const KeyAccessState&) = default;
};

class KeyAccess : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // What the display last answered.
    virtual KeyAccessState state() const = 0;
    // Asks the display again (the user asked to check); announces a change.
    virtual void recheck() = 0;

Q_SIGNALS:
    void changed(const platform::KeyAccessState& state);
};

// Whatever the test (or a session without X) says.
class FixedKeyAccess final : public KeyAccess {
public:
    explicit FixedKeyAccess(KeyAccessState state = granted(), QObject* parent = nullptr)
        : KeyAccess(parent), m_state(state) {}
    static KeyAccessState granted() { return {true, true, true, false}; }

    KeyAccessState state() const override { return m_state; }
    void recheck() override { ++rechecks; }
    void set(const KeyAccessState& state)
    {
        if (state == m_state)
            return;
        m_state = state;
        Q_EMIT changed(state);
    }

    int rechecks = 0;

private:
    KeyAccessState m_state;
};

} // namespace platform
