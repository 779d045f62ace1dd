#include "input/Delivery.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/FocusedText.h"
#include "platform/FrontWindow.h"
#include "platform/Pasteboard.h"
#include "platform/PrimarySelection.h"
#include "platform/SyntheticKeys.h"
#include "platform/Terminals.h"
#include "platform/Timers.h"
#include "platform/Tmux.h"

#include <X11/keysym.h>

namespace input {

namespace {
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
    case DeliveryOutcome::held: return QStringLiteral("held");
    case DeliveryOutcome::windowUnknown: return QStringLiteral("windowUnknown");
    case DeliveryOutcome::paneUnreachable: return QStringLiteral("paneUnreachable");
    }
    return {};
}

struct Delivery::Chain {
    SendDelivery delivery;
    qint32 pid;
    quint64 target = 0; // the only window keys may go to; 0: any of the application's
    std::chrono::milliseconds settle;
    qint64 deadlineMs = 0;
    DeliveryCompletion completion;
    std::unique_ptr<platform::TimerHandle> timer;
    // The window the paste went into: Return goes only to that window.
    quint64 window = 0;
    // How often the pasted selection had been asked for before the paste key, where seen.
    std::optional<quint64> handedOutBefore;
    // How many of those answers it had read in full before the paste key, where seen.
    std::optional<quint64> takenBefore;
    const platform::TerminalBindings* terminal = nullptr;
    platform::AppWindow pastedInto; // the terminal's window, whose program's asking counts
    bool asks = false; // the terminal asks the person about this text before it passes it on
};

Delivery::Delivery(Services services) : m_services(std::move(services)) {}

Delivery::~Delivery() = default;

void Delivery::deliverToApp(SendDelivery delivery, qint32 pid, quint64 window, const std::optional<QUrl>& link,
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
    chain->target = window;
    chain->settle = link ? settleAfterLink : settle;
    chain->completion = std::move(completion);
    chain->deadlineMs = m_services.clock.monotonicMs() + frontWait.count();
    qCInfo(Log::workspace).noquote() << QStringLiteral("deliver %1 to pid %2").arg(rawValue(delivery)).arg(pid)
                                            + (window ? QStringLiteral(" window 0x%1").arg(window, 0, 16) : QString());
    Chain& ref = *chain;
    m_chains.push_back(std::move(chain));
    waitUntilFrontmost(ref);
}

bool Delivery::isInFront(const Chain& chain) const
{
    const std::optional<platform::AppWindow> front = m_services.windows.activeWindow();
    return front && front->pid == chain.pid && (chain.target == 0 || front->window == chain.target);
}

bool Delivery::keyboardIsFree(const Chain& chain) const
{
    if (!m_services.keys.isKeyboardHeldElsewhere())
        return true;
    qCNotice(Log::workspace) << QStringLiteral("deliver: another program holds the keyboard; no key for pid %1").arg(chain.pid);
    return false;
}

void Delivery::waitUntilFrontmost(Chain& chain)
{
    if (isInFront(chain)) {
        // Give the application time to settle (and a deep link time to open) first.
        chain.timer = m_services.timers.singleShot(chain.settle, [this, &chain] { settled(chain); });
        return;
    }
    if (m_services.clock.monotonicMs() >= chain.deadlineMs) {
        qCNotice(Log::workspace)
            << QStringLiteral("deliver: pid %1%2 never came in front; front is %3")
                   .arg(chain.pid)
                   .arg(chain.target ? QStringLiteral(" window 0x%1").arg(chain.target, 0, 16) : QString())
                   .arg(frontName());
        finish(chain, DeliveryOutcome::notInFront);
        return;
    }
    chain.timer = m_services.timers.singleShot(frontCheck, [this, &chain] { waitUntilFrontmost(chain); });
}

// Which window is in front is checked again before every key: a window switch during a
// delay must not paste (let alone send) the text into another application.
void Delivery::settled(Chain& chain)
{
    const std::optional<platform::AppWindow> front = m_services.windows.activeWindow();
    if (!front || front->pid != chain.pid || (chain.target != 0 && front->window != chain.target)) {
        qCNotice(Log::workspace) << QStringLiteral("deliver: pid %1 left the front before the paste; front is %2").arg(chain.pid).arg(frontName());
        finish(chain, DeliveryOutcome::notInFront);
        return;
    }
    if (front->isTerminal()) {
        pasteIntoTerminal(chain, *front);
        return;
    }
    chain.deadlineMs = m_services.clock.monotonicMs() + fieldSearch.count();
    findTextField(chain);
}

// A terminal takes a paste into the program running in it, so Return may follow; but only
// with the chord its own default bindings paste with. A terminal whose bindings are not
// known gets no key at all: the text stays on the clipboard. A terminal that asks the
// person before it passes this text on (a prompt in the window, a dialog) gets the paste
// and nothing more: its question is the person's to answer, and a Return would answer it.
void Delivery::pasteIntoTerminal(Chain& chain, const platform::AppWindow& front)
{
    const platform::TerminalBindings* terminal = platform::terminalBindings(front);
    if (!terminal) {
        qCNotice(Log::workspace)
            << QStringLiteral("deliver: %1 is a terminal whose paste key is not known; the text stays on the clipboard").arg(front.appID());
        finish(chain, DeliveryOutcome::copied);
        return;
    }
    if (!keyboardIsFree(chain)) {
        finish(chain, DeliveryOutcome::copied);
        return;
    }
    const std::optional<QString> text = m_services.pasteboard ? m_services.pasteboard->text() : std::nullopt;
    if (terminal->pasteFrom == platform::PasteSource::primary) {
        if (!text || !m_services.selection || !m_services.selection->setText(*text)) {
            qCNotice(Log::workspace)
                << QStringLiteral("deliver: the selection %1 pastes could not be set; the text stays on the clipboard").arg(terminal->name);
            finish(chain, DeliveryOutcome::copied);
            return;
        }
    }
    const bool asks = text && platform::asksBeforePasting(*terminal, *text);
    chain.terminal = terminal;
    chain.pastedInto = front;
    chain.handedOutBefore = handedOut(*terminal, front);
    chain.takenBefore = taken(*terminal, front);
    qCInfo(Log::workspace).noquote() << QStringLiteral("deliver: terminal %1; pasting%2")
                                            .arg(terminal->name, asks ? QStringLiteral(" (it asks first)") : QString());
    if (!m_services.keys.post(terminal->paste.keysym, terminal->paste.modifiers)) {
        finish(chain, DeliveryOutcome::copied);
        return;
    }
    chain.asks = asks;
    chain.window = front.window;
    chain.deadlineMs = m_services.clock.monotonicMs() + pasteTaken.count();
    chain.timer = m_services.timers.singleShot(returnDelay, [this, &chain] { afterTerminalPaste(chain); });
}

// Only the terminal's own asking counts: a clipboard manager reads every new selection at
// once, and that is no paste.
std::optional<quint64> Delivery::handedOut(const platform::TerminalBindings& terminal, const platform::AppWindow& window) const
{
    if (terminal.pasteFrom == platform::PasteSource::primary)
        return m_services.selection ? m_services.selection->textHandedOut(window) : std::nullopt;
    return m_services.pasteboard ? m_services.pasteboard->textHandedOut(window) : std::nullopt;
}

std::optional<quint64> Delivery::taken(const platform::TerminalBindings& terminal, const platform::AppWindow& window) const
{
    if (terminal.pasteFrom == platform::PasteSource::primary)
        return m_services.selection ? m_services.selection->textTaken(window) : std::nullopt;
    return m_services.pasteboard ? m_services.pasteboard->textTaken(window) : std::nullopt;
}

void Delivery::afterTerminalPaste(Chain& chain)
{
    const std::optional<platform::AppWindow> front = m_services.windows.activeWindow();
    if (!front || front->pid != chain.pid) {
        qCNotice(Log::workspace) << QStringLiteral("deliver: pid %1 left the front after the paste; front is %2").arg(chain.pid).arg(frontName());
        finish(chain, chain.asks                                     ? DeliveryOutcome::held
                      : chain.delivery == SendDelivery::pasteAndSend ? DeliveryOutcome::notInFront
                                                                     : DeliveryOutcome::pasted);
        return;
    }
    // The terminal inserts the text once it has read our answer, not when it asks for it: a
    // busy terminal may still be handling the keys that follow its question, and a Return
    // pressed before the text is read reaches the program first. Where the reading cannot be
    // seen, the asking is all there is to go by. A terminal that never asks took nothing.
    const std::optional<quint64> handedOutNow = handedOut(*chain.terminal, chain.pastedInto);
    const std::optional<quint64> takenNow = taken(*chain.terminal, chain.pastedInto);
    const bool asked = !(chain.handedOutBefore && handedOutNow && *handedOutNow == *chain.handedOutBefore);
    const bool took = !(chain.takenBefore && takenNow && *takenNow == *chain.takenBefore);
    if (!asked || !took) {
        if (m_services.clock.monotonicMs() < chain.deadlineMs) {
            chain.timer = m_services.timers.singleShot(frontCheck, [this, &chain] { afterTerminalPaste(chain); });
            return;
        }
        if (!asked) {
            qCNotice(Log::workspace)
                << QStringLiteral("deliver: %1 never asked for the text; it stays on the clipboard").arg(chain.terminal->name);
            finish(chain, DeliveryOutcome::copied);
            return;
        }
        // It has the paste in hand but has not read it yet: Return could still come first.
        qCNotice(Log::workspace) << QStringLiteral("deliver: %1 asked for the text but has not read it; no return").arg(chain.terminal->name);
        finish(chain, chain.asks ? DeliveryOutcome::held : DeliveryOutcome::pasted);
        return;
    }
    if (chain.asks) {
        finish(chain, DeliveryOutcome::held);
        return;
    }
    if (front->window != chain.window) {
        qCNotice(Log::workspace) << QStringLiteral("deliver: pid %1 opened a window of its own after the paste; no return").arg(chain.pid);
        finish(chain, DeliveryOutcome::held);
        return;
    }
    if (chain.delivery != SendDelivery::pasteAndSend) {
        finish(chain, DeliveryOutcome::pasted);
        return;
    }
    pressReturn(chain);
}

// The focused text field, asked of the accessibility bus until it answers or the search
// time is over; without the bus there is nothing to wait for.
void Delivery::findTextField(Chain& chain)
{
    platform::FocusedText* fields = m_services.fields;
    if (!fields || !fields->isAvailable()) {
        paste(chain, false);
        return;
    }
    if (fields->hasFocusedEditableText(chain.pid)) {
        paste(chain, true);
        return;
    }
    if (m_services.clock.monotonicMs() >= chain.deadlineMs) {
        paste(chain, false);
        return;
    }
    chain.timer = m_services.timers.singleShot(fieldRetry, [this, &chain] { findTextField(chain); });
}

void Delivery::paste(Chain& chain, bool fieldFound)
{
    if (!isInFront(chain)) {
        qCNotice(Log::workspace) << QStringLiteral("deliver: pid %1 left the front before the paste; front is %2").arg(chain.pid).arg(frontName());
        finish(chain, DeliveryOutcome::notInFront);
        return;
    }
    if (!keyboardIsFree(chain)) {
        finish(chain, DeliveryOutcome::copied);
        return;
    }
    qCInfo(Log::workspace).noquote()
        << QStringLiteral("deliver: text field %1; pasting").arg(fieldFound ? QStringLiteral("focused") : QStringLiteral("not found"));
    if (!m_services.keys.post(XK_v, kControlMask)) {
        finish(chain, DeliveryOutcome::copied);
        return;
    }
    // Without a field that is known to take it, Return could do anything: it is not pressed.
    if (chain.delivery != SendDelivery::pasteAndSend || !fieldFound) {
        finish(chain, DeliveryOutcome::pasted);
        return;
    }
    chain.window = m_services.windows.activeWindow().value_or(platform::AppWindow{}).window;
    chain.timer = m_services.timers.singleShot(returnDelay, [this, &chain] { pressReturn(chain); });
}

void Delivery::pressReturn(Chain& chain)
{
    if (!isInFront(chain)) {
        qCNotice(Log::workspace) << QStringLiteral("deliver: pid %1 left the front before return; front is %2").arg(chain.pid).arg(frontName());
        finish(chain, DeliveryOutcome::notInFront);
        return;
    }
    // Another window of the same application came up over the one pasted into (a dialog
    // about the paste, say): Return would answer it.
    const std::optional<platform::AppWindow> front = m_services.windows.activeWindow();
    if (!front || front->window != chain.window) {
        qCNotice(Log::workspace) << QStringLiteral("deliver: pid %1 has another window in front; no return").arg(chain.pid);
        finish(chain, DeliveryOutcome::pasted);
        return;
    }
    if (!keyboardIsFree(chain) || !m_services.keys.post(XK_Return, 0)) {
        finish(chain, DeliveryOutcome::pasted);
        return;
    }
    finish(chain, DeliveryOutcome::sent);
}

QString Delivery::frontName() const
{
    const std::optional<platform::AppWindow> front = m_services.windows.activeWindow();
    return front && !front->appID().isEmpty() ? front->appID() : QStringLiteral("nobody");
}

void Delivery::deliverToPane(SendDelivery delivery, qint32 serverPID, quint32 pty, DeliveryCompletion completion)
{
    const std::optional<QString> text = m_services.pasteboard ? m_services.pasteboard->text() : std::nullopt;
    if (delivery == SendDelivery::copy || !m_services.tmux || !text || text->isEmpty()) {
        completion(delivery == SendDelivery::copy ? DeliveryOutcome::copied : DeliveryOutcome::paneUnreachable);
        return;
    }
    qCInfo(Log::workspace).noquote()
        << QStringLiteral("deliver %1 to tmux pane of /dev/pts/%2 (server pid %3)").arg(rawValue(delivery)).arg(pty).arg(serverPID);
    m_services.tmux->paste(serverPID, pty, *text, delivery == SendDelivery::pasteAndSend,
                           [completion = std::move(completion)](platform::TmuxPanes::Outcome outcome) {
                               switch (outcome) {
                               case platform::TmuxPanes::Outcome::submitted: completion(DeliveryOutcome::sent); return;
                               case platform::TmuxPanes::Outcome::pasted: completion(DeliveryOutcome::pasted); return;
                               case platform::TmuxPanes::Outcome::unreachable:
                                   qCInfo(Log::workspace) << "deliver: the tmux pane could not be reached";
                                   completion(DeliveryOutcome::paneUnreachable);
                                   return;
                               }
                           });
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
