#include "input/ClipboardFallback.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/FrontWindow.h"
#include "platform/SyntheticKeys.h"
#include "platform/Terminals.h"
#include "platform/Timers.h"

#include <X11/keysym.h>

namespace input {

namespace {
constexpr unsigned int kControlMask = 4;
} // namespace

PasteboardSnapshot PasteboardSnapshot::take(platform::Pasteboard& pasteboard)
{
    PasteboardSnapshot snapshot;
    for (const QString& format : pasteboard.formats()) {
        if (std::optional<QByteArray> bytes = pasteboard.data(format))
            snapshot.representations.append({format, *bytes});
    }
    return snapshot;
}

void PasteboardSnapshot::restore(platform::Pasteboard& pasteboard) const
{
    // Nothing saved: either the clipboard was empty or its owner did not answer. Clearing
    // would throw away what the copy put there and, in the second case, never bring back
    // the user's contents anyway.
    if (representations.isEmpty())
        return;
    pasteboard.write(representations);
}

ClipboardFallback::ClipboardFallback(Services services, std::chrono::milliseconds deadline)
    : m_services(services), m_deadline(deadline)
{
}

ClipboardFallback::~ClipboardFallback() = default;

void ClipboardFallback::captureSelection(std::function<void(std::optional<QString>)> completion)
{
    // A password prompt holding the keyboard is checked for just before the copy, once the
    // user has let go of the keys.
    if (m_inFlight) {
        completion(std::nullopt);
        return;
    }
    m_inFlight = true;
    m_refusal = CopyRefusal::none;
    m_completion = std::move(completion);
    waitForRelease(m_services.clock.monotonicMs());
}

// The capture fires while the tapped modifier may still be down; a copy posted then
// would arrive as Ctrl+Shift+C (or worse). Wait until every modifier is up.
void ClipboardFallback::waitForRelease(qint64 since)
{
    m_timer.reset();
    if (m_services.keys.heldModifiers() == 0) {
        startCopy();
        return;
    }
    if (m_services.clock.monotonicMs() - since >= releaseWait.count()) {
        qCInfo(Log::capture) << "clipboard fallback: modifiers still held; no copy";
        finish(std::nullopt);
        return;
    }
    m_timer = m_services.timers.singleShot(pollInterval, [this, since] { waitForRelease(since); });
}

void ClipboardFallback::startCopy()
{
    m_snapshot = PasteboardSnapshot::take(m_services.pasteboard);
    m_startCount = m_services.pasteboard.changeCount();
    if (!postCopy()) {
        m_snapshot = {};
        finish(std::nullopt);
        return;
    }
    m_startMs = m_services.clock.monotonicMs();
    poll();
}

bool ClipboardFallback::postCopy()
{
    if (m_services.keys.isKeyboardHeldElsewhere()) {
        qCInfo(Log::capture) << "clipboard fallback: another program holds the keyboard; no copy";
        m_refusal = CopyRefusal::keyboardHeldElsewhere;
        return false;
    }
    const std::optional<platform::AppWindow> front = m_services.windows.activeWindow();
    if (front && front->isTerminal()) {
        const platform::TerminalBindings* terminal = platform::terminalBindings(*front);
        if (!terminal || !terminal->copy) {
            qCInfo(Log::capture).noquote()
                << QStringLiteral("clipboard fallback: %1 has no copy key that is safe to press; only its selection is read, and it is empty")
                       .arg(terminal ? terminal->name : front->appID());
            m_refusal = CopyRefusal::terminalWithoutSafeCopy;
            return false;
        }
        return m_services.keys.post(terminal->copy->keysym, terminal->copy->modifiers);
    }
    return m_services.keys.post(XK_c, kControlMask);
}

void ClipboardFallback::poll()
{
    m_timer.reset();
    const bool unchanged = m_services.pasteboard.changeCount() == m_startCount;
    if (unchanged && m_services.clock.monotonicMs() - m_startMs < m_deadline.count()) {
        m_timer = m_services.timers.singleShot(pollInterval, [this] { poll(); });
        return;
    }
    platform::Pasteboard& pasteboard = m_services.pasteboard;
    const quint64 before = pasteboard.changeCount();
    const std::optional<QString> text = before == m_startCount ? std::nullopt : pasteboard.text();
    const quint64 after = pasteboard.changeCount();
    std::optional<QString> result;
    if (before != m_startCount) {
        if (text && !text->trimmed().isEmpty())
            result = text;
        // Only when nobody wrote the clipboard while it was read.
        if (after == before)
            m_snapshot.restore(pasteboard);
    }
    m_snapshot = {};
    finish(result);
}

void ClipboardFallback::finish(std::optional<QString> result)
{
    m_inFlight = false;
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(std::move(result));
}

} // namespace input
