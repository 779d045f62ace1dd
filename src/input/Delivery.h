#pragma once

// Delivering composed text (already on the clipboard) into an agent's window: wait until
// its application is in front, paste with a synthetic key press, and for paste-and-send
// press Return after it. Text only ever arrives through the clipboard.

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
class FrontWindow;
class SyntheticKeys;
class TimerHandle;
class TimerSource;
} // namespace platform

namespace input {

// How composed text reaches an agent; the preference "workspace.sendDelivery" stores
// the raw value.
enum class SendDelivery { copy, paste, pasteAndSend };
QList<SendDelivery> allSendDeliveries();
QString rawValue(SendDelivery delivery);
std::optional<SendDelivery> sendDeliveryFromRawValue(const QString& raw);

enum class DeliveryOutcome {
    copied,     // nothing was pasted
    pasted,     // the paste was pressed
    sent,       // the paste and then Return were pressed
    notInFront, // the window was not (or no longer) in front; the text stays on the clipboard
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
    };

    static constexpr std::chrono::milliseconds frontWait{3000};
    static constexpr std::chrono::milliseconds frontCheck{50};
    static constexpr std::chrono::milliseconds settle{300};
    static constexpr std::chrono::milliseconds settleAfterLink{900};
    static constexpr std::chrono::milliseconds returnDelay{200};

    explicit Delivery(Services services);
    ~Delivery();

    // Calls completion exactly once on the GUI thread (at once for copy). The caller has
    // already asked for the application to be activated.
    void deliverToApp(SendDelivery delivery, qint32 pid, const std::optional<QUrl>& link, DeliveryCompletion completion);

    // Deliveries still running.
    int running() const { return int(m_chains.size()); }

private:
    struct Chain;
    void waitUntilFrontmost(Chain& chain);
    void paste(Chain& chain);
    void pressReturn(Chain& chain);
    bool isInFront(qint32 pid) const;
    std::optional<bool> frontIsTerminal() const;
    // The application in front, for the log ("nobody" when none or unnamed).
    QString frontName() const;
    void finish(Chain& chain, DeliveryOutcome outcome);

    Services m_services;
    std::list<std::unique_ptr<Chain>> m_chains;
};

} // namespace input
