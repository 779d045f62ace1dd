#include "input/Delivery.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/FrontWindow.h"
#include "platform/SyntheticKeys.h"
#include "platform/Timers.h"

#include <X11/keysym.h>

namespace input {

namespace {
constexpr unsigned int kShiftMask = 1;
constexpr unsigned int kControlMask = 4;
} // namespace

QList<SendDelivery> allSendDeliveries()
{
    return {SendDelivery::copy, SendDelivery::paste, SendDelivery::pasteAndSend};
}

QString rawValue(SendDelivery delivery)
{
    switch (delivery) {
    case SendDelivery::copy: return QStringLiteral("copy");
    case SendDelivery::paste: return QStringLiteral("paste");
    case SendDelivery::pasteAndSend: return QStringLiteral("pasteAndSend");
    }
    return {};
}

std::optional<SendDelivery> sendDeliveryFromRawValue(const QString& raw)
{
    for (const SendDelivery delivery : allSendDeliveries())
        if (rawValue(delivery) == raw)
            return delivery;
    return std::nullopt;
}

QString rawValue(DeliveryOutcome outcome)
{
    switch (outcome) {
    case DeliveryOutcome::copied: return QStringLiteral("copied");
    case DeliveryOutcome::pasted: return QStringLiteral("pasted");
    case DeliveryOutcome::sent: return QStringLiteral("sent");
    case DeliveryOutcome::notInFront: return QStringLiteral("notInFront");
    }
    return {};
}

struct Delivery::Chain {
    SendDelivery delivery;
    qint32 pid;
    std::chrono::milliseconds settle;
    qint64 deadlineMs = 0;
    DeliveryCompletion completion;
    std::unique_ptr<platform::TimerHandle> timer;
};

Delivery::Delivery(Services services) : m_services(std::move(services)) {}

Delivery::~Delivery() = default;

void Delivery::deliverToApp(SendDelivery delivery, qint32 pid, const std::optional<QUrl>& link,
                            DeliveryCompletion completion)
{
    if (delivery == SendDelivery::copy) {
        completion(DeliveryOutcome::copied);
        return;
    }
    if (link && m_services.openLink)
        m_services.openLink(*link);
    auto chain = std::make_unique<Chain>();
    chain->delivery = delivery;
    chain->pid = pid;
    chain->settle = link ? settleAfterLink : settle;
    chain->completion = std::move(completion);
    chain->deadlineMs = m_services.clock.monotonicMs() + frontWait.count();
    qCInfo(Log::workspace).noquote() << QStringLiteral("deliver %1 to pid %2").arg(rawValue(delivery)).arg(pid);
    Chain& ref = *chain;
    m_chains.push_back(std::move(chain));
    waitUntilFrontmost(ref);
}

bool Delivery::isInFront(qint32 pid) const
{
    const std::optional<platform::AppWindow> front = m_services.windows.activeWindow();
    return front && front->pid == pid;
}

void Delivery::waitUntilFrontmost(Chain& chain)
{
    if (isInFront(chain.pid)) {
        // Give the application time to settle (and a deep link time to open) first.
        chain.timer = m_services.timers.singleShot(chain.settle, [this, &chain] { paste(chain); });
        return;
    }
    if (m_services.clock.monotonicMs() >= chain.deadlineMs) {
        qCNotice(Log::workspace)
            << QStringLiteral("deliver: pid %1 never came in front; front is %2").arg(chain.pid).arg(frontName());
        finish(chain, DeliveryOutcome::notInFront);
        return;
    }
    chain.timer = m_services.timers.singleShot(frontCheck, [this, &chain] { waitUntilFrontmost(chain); });
}

// X11 has no accessibility tree to find the agent's text field in: the application's
// window in front holds the keyboard focus, and the paste goes where that focus is.
// It is checked again here, just before the paste: a window switch during the settle
// delay must not paste (let alone send) the text into another application.
void Delivery::paste(Chain& chain)
{
    if (!isInFront(chain.pid)) {
        qCNotice(Log::workspace) << QStringLiteral("deliver: pid %1 left the front before the paste; front is %2").arg(chain.pid).arg(frontName());
        finish(chain, DeliveryOutcome::notInFront);
        return;
    }
    const bool terminal = frontIsTerminal().value_or(false);
    qCInfo(Log::workspace).noquote() << QStringLiteral("deliver: text field focused; pasting");
    // Terminals paste with Ctrl+Shift+V; Ctrl+V would insert a literal control character.
    m_services.keys.post(XK_v, terminal ? (kControlMask | kShiftMask) : kControlMask);
    if (chain.delivery != SendDelivery::pasteAndSend) {
        finish(chain, DeliveryOutcome::pasted);
        return;
    }
    chain.timer = m_services.timers.singleShot(returnDelay, [this, &chain] { pressReturn(chain); });
}

void Delivery::pressReturn(Chain& chain)
{
    if (!isInFront(chain.pid)) {
        qCNotice(Log::workspace) << QStringLiteral("deliver: pid %1 left the front before return; front is %2").arg(chain.pid).arg(frontName());
        finish(chain, DeliveryOutcome::notInFront);
        return;
    }
    m_services.keys.post(XK_Return, 0);
    finish(chain, DeliveryOutcome::sent);
}

QString Delivery::frontName() const
{
    const std::optional<platform::AppWindow> front = m_services.windows.activeWindow();
    return front && !front->appID().isEmpty() ? front->appID() : QStringLiteral("nobody");
}

std::optional<bool> Delivery::frontIsTerminal() const
{
    const std::optional<platform::AppWindow> front = m_services.windows.activeWindow();
    if (!front)
        return std::nullopt;
    return front->isTerminal();
}

void Delivery::finish(Chain& chain, DeliveryOutcome outcome)
{
    DeliveryCompletion completion = std::move(chain.completion);
    // The chain goes first: the completion may start another delivery.
    m_chains.remove_if([&chain](const std::unique_ptr<Chain>& c) { return c.get() == &chain; });
    if (completion)
        completion(outcome);
}

} // namespace input
