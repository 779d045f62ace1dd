#pragma once

// Reading a selection the front application does not expose: copy it to the clipboard
// with a synthetic key press, read the clipboard, and put the user's clipboard back.

#include "platform/Pasteboard.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class FrontWindow;
class SyntheticKeys;
class TimerHandle;
class TimerSource;
} // namespace platform

namespace input {

// Every representation of the clipboard, to be put back later.
struct PasteboardSnapshot {
    QList<platform::Pasteboard::Representation> representations;

    static PasteboardSnapshot take(platform::Pasteboard& pasteboard);
    // Writes back what was saved; an empty snapshot leaves the clipboard as it is.
    void restore(platform::Pasteboard& pasteboard) const;
};

// Why the last capture through the clipboard pressed no copy key at all.
enum class CopyRefusal {
    none,
    keyboardHeldElsewhere,   // a password prompt or a screen locker has the keyboard
    terminalWithoutSafeCopy, // the terminal in front has no copy key that is safe to press
};

class ClipboardCapturing {
public:
    virtual ~ClipboardCapturing() = default;
    // Calls completion exactly once on the GUI thread with the copied text or none,
    // possibly before returning.
    virtual void captureSelection(std::function<void(std::optional<QString>)> completion) = 0;
    // Why the last capture that gave none pressed no key (none when it pressed one).
    virtual CopyRefusal lastRefusal() const { return CopyRefusal::none; }
};

class ClipboardFallback final : public ClipboardCapturing {
public:
    struct Services {
        platform::Pasteboard& pasteboard;
        platform::SyntheticKeys& keys;
        platform::FrontWindow& windows;
        platform::TimerSource& timers;
        platform::Clock& clock;
    };
    static constexpr std::chrono::milliseconds pollInterval{25};
    static constexpr std::chrono::milliseconds defaultDeadline{400};
    // How long the copy may wait for the user to let go of the modifier keys.
    static constexpr std::chrono::milliseconds releaseWait{1000};

    explicit ClipboardFallback(Services services, std::chrono::milliseconds deadline = defaultDeadline);
    ~ClipboardFallback() override;

    void captureSelection(std::function<void(std::optional<QString>)> completion) override;
    CopyRefusal lastRefusal() const override { return m_refusal; }
    bool isInFlight() const { return m_inFlight; }

    // Posts the copy chord to the window in front: Ctrl+C, or in a terminal the copy chord
    // of its table entry. Refuses (false, with lastRefusal set) while another program holds
    // the keyboard and for a terminal without a copy chord that is safe to press: there
    // Ctrl+C, or a chord its bindings pass on, would reach the program as ^C.
    bool postCopy();

private:
    void waitForRelease(qint64 since);
    void startCopy();
    void poll();
    void finish(std::optional<QString> result);

    Services m_services;
    std::chrono::milliseconds m_deadline;
    bool m_inFlight = false;
    CopyRefusal m_refusal = CopyRefusal::none;
    std::function<void(std::optional<QString>)> m_completion;
    PasteboardSnapshot m_snapshot;
    quint64 m_startCount = 0;
    qint64 m_startMs = 0;
    std::unique_ptr<platform::TimerHandle> m_timer;
};

} // namespace input
