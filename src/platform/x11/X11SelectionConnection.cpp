#include "platform/x11/X11SelectionConnection.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// After the Qt headers: Xlib defines macros that clash with them.
#include "platform/x11/X11ErrorTrap.h"

#include <poll.h>

#include <chrono>
#include <climits>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcSelections, "com.orvale.tallyvane.desktop")

// What an event must be to end a wait.
struct Match {
    Window window;
    int type;
    Atom selection = None; // SelectionNotify
    Atom target = None;    // SelectionNotify
    Atom property = None;  // PropertyNotify
    int state = PropertyNewValue;
};

Bool matches(Display*, XEvent* event, XPointer arg)
{
    const auto* match = reinterpret_cast<const Match*>(arg);
    if (event->type != match->type || event->xany.window != match->window)
        return False;
    if (event->type == SelectionNotify)
        return event->xselection.selection == match->selection && event->xselection.target == match->target;
    if (event->type == PropertyNotify)
        return event->xproperty.atom == match->property && event->xproperty.state == match->state;
    return False;
}

Bool isNoticeFor(Display*, XEvent* event, XPointer arg)
{
    const Window window = *reinterpret_cast<const Window*>(arg);
    return (event->type == PropertyNotify || event->type == SelectionNotify) && event->xany.window == window;
}

// Waits for the matching event until the deadline, reading the connection as it goes.
bool waitFor(Display* display, Match match, XEvent& event)
{
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SelectionConnection::replyWaitMs);
    while (true) {
        if (XCheckIfEvent(display, &event, matches, reinterpret_cast<XPointer>(&match)))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(left.count()));
    }
}

} // namespace

SelectionConnection::SelectionConnection(Notices notices)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        qCWarning(lcSelections) << "cannot open the X display; the selections cannot be read";
        return;
    }
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(m_display, m_window, PropertyChangeMask);
    m_property = atom("_TALLYVANE_SELECTION");
    m_timeProperty = atom("_TALLYVANE_TIME");
    m_incr = atom("INCR");
    int error = 0;
    m_hasFixes = XFixesQueryExtension(m_display, &m_fixesEvent, &error);
    m_countsOwners = m_hasFixes && notices == Notices::clipboardOwner;
    if (m_countsOwners)
        XFixesSelectSelectionInput(m_display, DefaultRootWindow(m_display), atom("CLIPBOARD"),
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
    XFlush(m_display);
}

SelectionConnection::~SelectionConnection()
{
    if (!m_display)
        return;
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

Atom SelectionConnection::atom(const char* name) const
{
    return XInternAtom(m_display, name, False);
}

Window SelectionConnection::owner(Atom selection) const
{
    return XGetSelectionOwner(m_display, selection);
}

Window SelectionConnection::root() const
{
    return DefaultRootWindow(m_display);
}

int SelectionConnection::takeOwnerChanges()
{
    if (!m_countsOwners)
        return 0;
    // The round trip brings in every notice the server sent before it answered.
    XSync(m_display, False);
    int changes = 0;
    XEvent event;
    while (XCheckTypedEvent(m_display, m_fixesEvent + XFixesSelectionNotify, &event))
        ++changes;
    return changes;
}

std::optional<Time> SelectionConnection::serverTime()
{
    dropStaleNotices();
    // Appending nothing changes nothing, yet the server stamps the notice it sends.
    XChangeProperty(m_display, m_window, m_timeProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    if (!waitFor(m_display, {m_window, PropertyNotify, None, None, m_timeProperty, PropertyNewValue}, event))
        return std::nullopt;
    return event.xproperty.time;
}

std::optional<SelectionConnection::Answer> SelectionConnection::convert(Atom selection, Atom target)
{
    const Window holder = owner(selection);
    if (holder == None || holder == m_silentOwner)
        return std::nullopt;
    const std::optional<Time> now = serverTime();
    if (!now)
        return std::nullopt;
    XDeleteProperty(m_display, m_window, m_property);
    XConvertSelection(m_display, selection, target, m_property, m_window, *now);
    XEvent reply;
    if (!waitFor(m_display, {m_window, SelectionNotify, selection, target}, reply)) {
        qCInfo(lcSelections) << "the owner of a selection did not answer; not asking it again until it changes";
        m_silentOwner = holder;
        return std::nullopt;
    }
    if (reply.xselection.property == None)
        return std::nullopt; // refused
    // The notices queued so far belong to the answer's first write; the pieces of a large
    // answer each come with a notice of their own after this.
    dropStaleNotices();
    std::optional<Answer> answer = readProperty(m_property);
    if (answer && answer->type == m_incr)
        return readPieces(m_property);
    return answer;
}

std::optional<SelectionConnection::Answer> SelectionConnection::readProperty(Atom property)
{
    X11ErrorTrap trap(m_display);
    Answer answer;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(m_display, m_window, property, 0, LONG_MAX / 4, True, AnyPropertyType,
                                          &answer.type, &answer.format, &count, &after, &data);
    if (status != Success || answer.type == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    // Xlib hands out 16- and 32-bit items widened to short and long.
    const qsizetype itemSize = answer.format == 8 ? 1 : answer.format == 16 ? qsizetype(sizeof(short)) : qsizetype(sizeof(long));
    if (data)
        answer.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count) * itemSize);
    if (data)
        XFree(data);
    return answer;
}

// The owner writes one piece at a time, each once the last was read (and so deleted); an
// empty piece ends the answer.
std::optional<SelectionConnection::Answer> SelectionConnection::readPieces(Atom property)
{
    Answer whole;
    while (true) {
        XEvent event;
        if (!waitFor(m_display, {m_window, PropertyNotify, None, None, property, PropertyNewValue}, event)) {
            qCInfo(lcSelections) << "a large selection stopped arriving part way";
            return std::nullopt;
        }
        std::optional<Answer> piece = readProperty(property);
        if (!piece)
            return std::nullopt;
        if (piece->bytes.isEmpty()) {
            whole.type = piece->type;
            whole.format = piece->format;
            return whole;
        }
        if (whole.bytes.size() + piece->bytes.size() > maxAnswerBytes) {
            qCInfo(lcSelections) << "a selection larger than" << maxAnswerBytes << "bytes is not read";
            return std::nullopt;
        }
        whole.bytes += piece->bytes;
    }
}

void SelectionConnection::dropStaleNotices()
{
    XEvent event;
    Window window = m_window;
    while (XCheckIfEvent(m_display, &event, isNoticeFor, reinterpret_cast<XPointer>(&window))) {
    }
}

} // namespace platform
