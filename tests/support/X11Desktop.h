#pragma once

// Helpers for tests that drive the desktops of the private X display (Xvfb with openbox,
// four desktops) through xdotool, and for the one that needs a display with no window
// manager at all.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace testsupport {

// xdotool's answer on stdout, trimmed; none when it failed.
std::optional<QString> xdotool(const QStringList& arguments);
// The desktop xdotool reports as current; -1 when it cannot.
int currentDesktop();
// Asks for the desktop and waits (up to 5 s) until the window manager shows it.
bool showDesktop(int index);

// A bare Xvfb (no window manager) on a free display number; DISPLAY is pointed at it
// while the object lives and restored afterwards.
class BareDisplay {
public:
    BareDisplay();
    ~BareDisplay();
    bool isRunning() const { return bool(m_number); }

private:
    QProcess m_server;
    std::optional<int> m_number;
    QByteArray m_previous;
};

} // namespace testsupport
