#pragma once

// Delivering composed text (already on the clipboard) into an agent's window: wait until
// its application is in front, paste with a synthetic key press the window really takes,
// and for paste-and-send press Return after it, but only where the paste is known to have
// gone into something that takes text. Text only ever arrives through a selection.

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class FocusedText;
class FrontWindow;
class Pasteboard;
class PrimarySelection;
class SyntheticKeys;
class TimerHandle;
class TimerSource;
class TmuxPanes;
} // namespace platform

namespace platform {
struct AppWindow;
struct TerminalBindings;
} // namespace platform

namespace input {

// How composed text reaches an agent; the preference "workspace.sendDelivery" stores
// the raw value.
enum class SendDelivery { copy, paste, pasteAndSend };
QList<SendDelivery> allSendDeliveries();
QString rawValue(SendDelivery delivery);
std::optional<SendDelivery> sendDeliveryFromRawValue(const QString& raw);

enum class DeliveryOutcome {
    copied,     // nothing was pasted; the text stays on the clipboard
    pasted,     // the paste was pressed; Return was not
    sent,       // the paste went into a text field or a terminal, then Return was pressed
    notInFront, // the window was not (or no longer) in front; the text stays on the clipboard
    held,       // the paste was pressed and the terminal asks the person about it first (its
                // own prompt or dialog); Return was not pressed
    windowUnknown, // the session's own window among its terminal's could not be told; nothing
                   // was raised or pasted, the text stays on the clipboard
    paneUnreachable, // the session's tmux pane or its server could not be reached; nothing was
                     // pasted, the text stays on the clipboard
};
QString rawValue(DeliveryOutcome outcome);

using DeliveryCompletion = std::function<void(DeliveryOutcome)>;

class Delivery {
public:
    struct Services {
        platform::FrontWindow& windows;
        platform::SyntheticKeys& keys;
        platform::TimerSource& timers;
        platform::Clock& clock;
        std::function<void(const QUrl&)> openLink; // the conversation's deep link
        // Where the text waits (CLIPBOARD), and the selection (PRIMARY) that a terminal
        // pasting from it is given the text in first; without them such a terminal gets none.
        platform::Pasteboard* pasteboard = nullptr;
        platform::PrimarySelection* selection = nullptr;
        // Finds the focused text field; without it no field is ever confirmed.
        platform::FocusedText* fields = nullptr;
        // Typing into a tmux pane; without it a pane is never reached.
        platform::TmuxPanes* tmux = nullptr;
    };

    static constexpr std::chrono::milliseconds frontWait{3000};
    static constexpr std::chrono::milliseconds frontCheck{50};
    static constexpr std::chrono::milliseconds settle{300};
    static constexpr std::chrono::milliseconds settleAfterLink{900};
    static constexpr std::chrono::milliseconds returnDelay{200};
    static constexpr std::chrono::milliseconds fieldSearch{2500};
    static constexpr std::chrono::milliseconds fieldRetry{250};
    // How long a terminal may take to ask for the text after its paste key, and to read it.
    static constexpr std::chrono::milliseconds pasteTaken{2000};

    explicit Delivery(Services services);
    ~Delivery();

    // Calls completion exactly once on the GUI thread (at once for copy). The caller has
    // already asked for the window to be activated. window: the one window the keys may go
    // to (a session's own terminal window), checked in front before every key; 0 for any
    // window of the application.
    void deliverToApp(SendDelivery delivery, qint32 pid, quint64 window, const std::optional<QUrl>& link,
                      DeliveryCompletion completion);

    // Calls completion exactly once on the GUI thread (at once for copy, or without text or
    // tmux to paste with). Pastes the clipboard's
    // text into the pane of a tmux server (its process) that holds /dev/pts/<pty>, and for
    // paste-and-send presses Enter in it; nothing is raised and no key goes to any window.
    void deliverToPane(SendDelivery delivery, qint32 serverPID, quint32 pty, DeliveryCompletion completion);

    // Deliveries still running.
    int running() const { return int(m_chains.size()); }

private:
    struct Chain;
    void waitUntilFrontmost(Chain& chain);
    void settled(Chain& chain);
    void findTextField(Chain& chain);
    void paste(Chain& chain, bool fieldFound);
    void pasteIntoTerminal(Chain& chain, const platform::AppWindow& front);
    // After the paste key: whether the terminal put up a window of its own (a dialog about
    // the paste), then Return for paste-and-send.
    void afterTerminalPaste(Chain& chain);
    // How many times the selection a terminal pastes from was asked for, where that is seen.
    std::optional<quint64> handedOut(const platform::TerminalBindings& terminal, const platform::AppWindow& window) const;
    // How many of those answers its program has read in full, where that is seen.
    std::optional<quint64> taken(const platform::TerminalBindings& terminal, const platform::AppWindow& window) const;
    void pressReturn(Chain& chain);
    // The application's window in front, and where the delivery names one window, that one.
    bool isInFront(const Chain& chain) const;
    // Whether keys may be posted now: another program holding the keyboard (a password
    // prompt, a screen lock) refuses them.
    bool keyboardIsFree(const Chain& chain) const;
    // The application in front, for the log ("nobody" when none or unnamed).
    QString frontName() const;
    void finish(Chain& chain, DeliveryOutcome outcome);

    Services m_services;
    std::list<std::unique_ptr<Chain>> m_chains;
};

} // namespace input
