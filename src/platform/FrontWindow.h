#pragma once

// The application window in front. On X11 an "application" is known by its client
// window: the process id it announces (_NET_WM_PID) and its WM_CLASS, whose class names
// the application (the id the rest of the app compares).

#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct AppWindow {
    quint64 window = 0;          // the client window's id
    std::optional<qint32> pid;   // the process that owns it, when it says
    QString appClass;            // WM_CLASS class ("XTerm", "firefox", …); may be empty
    QString appInstance;         // WM_CLASS instance ("xterm", "Navigator", …)

    // The id that stands for the application: the class, else the instance.
    QString appID() const { return appClass.isEmpty() ? appInstance : appClass; }
    // Whether the window belongs to a terminal emulator (by its WM_CLASS), in the table of
    // terminal bindings (Terminals.h) or not: a key meant for an ordinary window (Ctrl+C,
    // Ctrl+V) would reach the program running in it as a control character.
    bool isTerminal() const;

    friend bool operator==(const AppWindow&, const AppWindow&) = default;
};

class FrontWindow {
public:
    virtual ~FrontWindow() = default;
    // The window in front (_NET_ACTIVE_WINDOW), or none.
    virtual std::optional<AppWindow> activeWindow() = 0;
};

// Where there is no window system to ask.
class UnavailableFrontWindow final : public FrontWindow {
public:
    std::optional<AppWindow> activeWindow() override { return std::nullopt; }
};

} // namespace platform
