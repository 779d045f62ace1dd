#pragma once

#include "platform/KeyAccess.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace input {

// The one watcher of whether the app may post keys into other windows and hear every key
// typed (on X11: XTEST and XInput 2 raw key events). The platform asks the display once at
// start and again when the display changes; this watcher follows its answer and never
// polls. Features that need the access are off while it is missing, and the settings'
// warning rows say why. GUI thread only.
class AccessibilityPermission final : public QObject {
    Q_OBJECT

public:
    // Follows the platform's answer.
    explicit AccessibilityPermission(platform::KeyAccess& access, QObject* parent = nullptr);
    // A fixed probe, asked at construction and on refresh() and request() (tests).
    explicit AccessibilityPermission(std::function<bool()> check, QObject* parent = nullptr);
    ~AccessibilityPermission() override;

    bool isTrusted() const { return m_trusted; }
    // Why the access is missing, in Linux words; empty while it is there.
    QString missingReason() const;

    // Takes the latest answer; announces only a change. Asks nothing of the display.
    void refresh();
    // The user asked to check again: the display is asked once more.
    void request();

Q_SIGNALS:
    void trustedChanged(bool trusted);

private:
    void take(bool trusted);

    QPointer<platform::KeyAccess> m_access;
    std::function<bool()> m_check;
    bool m_trusted = false;
};

} // namespace input
