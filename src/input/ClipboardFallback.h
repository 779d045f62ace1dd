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

class ClipboardCapturing {
public:
    virtual ~ClipboardCapturing() = default;
    // Calls completion exactly once on the GUI thread with the copied text or none,
    // possibly before returning.
    virtual void captureSelection(std::function<void(std::optional<QString>)> completion) = 0;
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
    bool isInFlight() const { return m_inFlight; }

    // Posts the copy chord to the window in front: Ctrl+C, or Ctrl+Shift+C in a terminal
    // (where Ctrl+C would interrupt the program running there). False when it could not.
    bool postCopy();

private:
    void waitForRelease(qint64 since);
    void startCopy();
    void poll();
    void finish(std::optional<QString> result);

    Services m_services;
    std::chrono::milliseconds m_deadline;
    bool m_inFlight = false;
    std::function<void(std::optional<QString>)> m_completion;
    PasteboardSnapshot m_snapshot;
    quint64 m_startCount = 0;
    qint64 m_startMs = 0;
    std::unique_ptr<platform::TimerHandle> m_timer;
};

} // namespace input
