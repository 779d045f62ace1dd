// The X selections read on a display connection of our own: PRIMARY (the selected text
// of the application in front) and CLIPBOARD (the pasteboard, whose writes go through
// Qt, which then serves them to other applications).

#include "platform/Pasteboard.h"
#include "platform/PrimarySelection.h"
#include "platform/x11/X11SelectionConnection.h"
#include "platform/x11/X11Facilities.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QHash>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <qpa/qplatformnativeinterface.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <xcb/xcb.h>
// After the Qt headers: Xlib defines macros that clash with them.
#include "platform/x11/X11ErrorTrap.h"

#include <algorithm>

namespace platform {

namespace {

int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The process behind the connection that created the window, as the X server saw it when
// the client connected (X-Resource 1.2); 0 when the server cannot tell (a remote client, an
// older server).
qint32 clientPid(Display* display, Window window)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XResQueryExtension(display, &event, &error) || !XResQueryVersion(display, &major, &minor)
        || (major < 1 || (major == 1 && minor < 2)))
        return 0;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(display, 1, &spec, &count, &ids) != Success)
        return 0;
    qint32 pid = 0;
    for (long i = 0; i < count && pid <= 0; ++i)
        pid = qint32(XResGetClientPid(&ids[i]));
    XResClientIdsDestroy(count, ids);
    return pid > 0 ? pid : 0;
}

// The id range of Qt's own connection: a selection owned by a window in it is ours.
struct ClientRange {
    quint32 base = 0;
    quint32 mask = 0;
    bool holds(Window window) const { return mask != 0 && (quint32(window) & ~mask) == base; }
};

ClientRange qtClient()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const xcb_setup_t* setup = x11 && x11->connection() ? xcb_get_setup(x11->connection()) : nullptr;
    if (!setup)
        return {};
    return {setup->resource_id_base, setup->resource_id_mask};
}

// Qt refuses a request for a selection of ours stamped before the moment it took it, as the
// rules between X clients allow. A clipboard manager that asks with a server time fetched a
// moment before then (parcellite asks every half second) takes the refusal for an empty
// clipboard and puts its last item back over ours: over the note a terminal is about to
// paste. Such a late request is answered with what we hold now, as one for the current
// contents. A request stamped later keeps its time, by which Xt programs (xterm) match the
// answer to their question. One for the process, made on first use.
class LateRequests final : public QAbstractNativeEventFilter {
public:
    static LateRequests& instance()
    {
        static LateRequests* filter = [] {
            auto* made = new LateRequests;
            if (QCoreApplication* app = QCoreApplication::instance())
                app->installNativeEventFilter(made);
            return made;
        }();
        return *filter;
    }

    // Qt takes the selection now, with this time.
    void taking(Atom selection, Time time) { m_since.insert(quint32(selection), quint32(time)); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        // Qt answers the request from this very event after the filters have seen it.
        auto* request = static_cast<xcb_selection_request_event_t*>(message);
        const auto since = m_since.constFind(request->selection);
        if (since != m_since.cend() && request->time != XCB_CURRENT_TIME && request->time < *since)
            request->time = XCB_CURRENT_TIME;
        return false;
    }

private:
    QHash<quint32, quint32> m_since; // by selection: the time Qt last took it with
};

// Qt takes a selection with the time of the last event it received. Told a fresh server
// time first, it is not refused because an application took the selection after that event
// (the server ignores an owner change older than the current owner's).
void freshenQtTime(SelectionConnection& connection, Atom selection)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!native || !screen)
        return;
    const auto resolved = native->nativeResourceFunctionForScreen("setapptime");
    if (!resolved)
        return;
    // The platform hands out every function under one pointer type; void (*)() converts
    // back to the real one.
    using SetAppTime = void (*)(QScreen*, quint32);
    const auto setAppTime = reinterpret_cast<SetAppTime>(reinterpret_cast<void (*)()>(resolved));
    if (const std::optional<Time> now = connection.serverTime()) {
        setAppTime(screen, quint32(*now));
        LateRequests::instance().taking(selection, *now);
    }
}

std::optional<QString> textOf(SelectionConnection& connection, Atom selection)
{
    if (auto utf8 = connection.convert(selection, connection.atom("UTF8_STRING")))
        return QString::fromUtf8(utf8->bytes);
    if (auto latin1 = connection.convert(selection, XA_STRING))
        return QString::fromLatin1(latin1->bytes);
    return std::nullopt;
}

// Counts the requests other programs make to Qt for the text of our PRIMARY and CLIPBOARD
// (a paste of it asks for UTF8_STRING or the like after TARGETS), seen in Qt's own event
// stream before Qt answers them, by the X client that asks: a clipboard manager reads every
// new selection at once, and its reading is no paste. One for the process, made on first use.
//
// Asking is not having: the program inserts the text only once it has read the answer, which
// a busy one does well after its question. By the rules between X clients, the asker deletes
// the property it was handed once it has read it (every terminal we paste into does), so each
// answer's property is watched, on a connection of our own, until its deletion is seen; a
// large answer Qt sends in pieces ends with an empty piece, whose deletion ends the reading.
class HandedOutText final : public QAbstractNativeEventFilter {
public:
    static HandedOutText& instance(SelectionConnection& connection)
    {
        // Without an application there is no event stream to watch, and nothing is counted.
        static HandedOutText* counter = [&connection] {
            auto* made = new HandedOutText(connection);
            if (QCoreApplication* app = QCoreApplication::instance()) {
                app->installNativeEventFilter(made);
                made->m_watching = true;
            }
            return made;
        }();
        return *counter;
    }

    // The requests from the program of this window: from its own X client (every resource of
    // one client shares the bits above the server's id mask, which the server gives every
    // client alike), or from another connection of the same process (Alacritty asks from a
    // bare window of a second connection), as the X server recorded the connection's process.
    std::optional<quint64> primary(Display* display, const AppWindow& to) const { return countFor(display, m_primary, to); }
    std::optional<quint64> clipboard(Display* display, const AppWindow& to) const
    {
        return countFor(display, m_clipboard, to);
    }
    // The answers the program of this window has read in full, likewise.
    std::optional<quint64> primaryTaken(Display* display, const AppWindow& by)
    {
        if (!m_watch)
            return std::nullopt;
        collectDeletions();
        return countFor(display, m_primaryTaken, by);
    }
    std::optional<quint64> clipboardTaken(Display* display, const AppWindow& by)
    {
        if (!m_watch)
            return std::nullopt;
        collectDeletions();
        return countFor(display, m_clipboardTaken, by);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        if (!m_textTargets.contains(request->target))
            return false;
        const quint32 client = request->requestor & ~m_mask;
        const bool primary = request->selection == XA_PRIMARY;
        if (primary)
            ++m_primary[client];
        else if (request->selection == m_clipboardAtom)
            ++m_clipboard[client];
        else
            return false;
        m_requestors.insert(client, request->requestor);
        watch(*request, client, primary);
        return false; // Qt answers it
    }

private:
    explicit HandedOutText(SelectionConnection& connection)
        : m_clipboardAtom(connection.atom("CLIPBOARD")), m_mask(qtClient().mask), m_ownClient(qtClient())
    {
        // Qt's limit for one property request, as it works it out (with the larger header of
        // a big request): beyond it, it answers in pieces of that size.
        const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11 && x11->connection()) {
            const quint32 words = xcb_get_maximum_request_length(x11->connection());
            m_pieceBytes = qsizetype(words) * 4 - qsizetype(sizeof(xcb_change_property_request_t)) - (words > 0xffff ? 4 : 0);
        }
        if (QCoreApplication::instance())
            m_watch = XOpenDisplay(nullptr);
        for (const char* name : {"UTF8_STRING", "TEXT", "COMPOUND_TEXT", "text/plain", "text/plain;charset=utf-8"})
            m_textTargets.append(quint32(connection.atom(name)));
        m_textTargets.append(quint32(XA_STRING));
    }

    // One answer being read: the property Qt puts it in on the asker's window, and how many
    // deletions of it end the reading.
    struct Transfer {
        quint32 requestor = 0;
        quint32 property = 0;
        quint32 client = 0;
        bool primary = false;
        int deletionsLeft = 1;
    };
    static constexpr qsizetype maxWatched = 64;

    // The property is watched before Qt answers (the filter sees the request first), and the
    // round trip makes sure the server has the watch before the answer can be read.
    void watch(const xcb_selection_request_event_t& request, quint32 client, bool primary)
    {
        if (!m_watch || m_ownClient.holds(Window(request.requestor)))
            return;
        Transfer transfer{request.requestor, request.property != XCB_NONE ? request.property : request.target, client,
                          primary, deletionsFor(request, primary)};
        {
            X11ErrorTrap trap(m_watch);
            XSelectInput(m_watch, Window(transfer.requestor), PropertyChangeMask);
            if (trap.failed())
                return; // the window is gone
        }
        m_transfers.append(transfer);
        while (m_transfers.size() > maxWatched) {
            const quint32 requestor = m_transfers.takeFirst().requestor;
            unwatchIfDone(requestor);
        }
    }

    // Qt sends an answer larger than one request can carry in pieces: a note of the size
    // first, then each piece, then an empty one, each deleted by the asker in turn.
    int deletionsFor(const xcb_selection_request_event_t& request, bool primary) const
    {
        if (m_pieceBytes <= 0)
            return 1;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return 1;
        const QString text = clipboard->text(primary ? QClipboard::Selection : QClipboard::Clipboard);
        const qsizetype bytes = request.target == XA_STRING ? text.size() : text.toUtf8().size();
        if (bytes <= m_pieceBytes)
            return 1;
        return int(2 + (bytes + m_pieceBytes - 1) / m_pieceBytes);
    }

    void collectDeletions()
    {
        XSync(m_watch, False);
        while (XPending(m_watch) > 0) {
            XEvent event;
            XNextEvent(m_watch, &event);
            if (event.type != PropertyNotify || event.xproperty.state != PropertyDelete)
                continue;
            const auto found = std::find_if(m_transfers.begin(), m_transfers.end(), [&event](const Transfer& t) {
                return t.requestor == quint32(event.xproperty.window) && t.property == quint32(event.xproperty.atom);
            });
            if (found == m_transfers.end() || --found->deletionsLeft > 0)
                continue;
            ++(found->primary ? m_primaryTaken : m_clipboardTaken)[found->client];
            const quint32 requestor = found->requestor;
            m_transfers.erase(found);
            unwatchIfDone(requestor);
        }
    }

    void unwatchIfDone(quint32 requestor)
    {
        if (std::any_of(m_transfers.cbegin(), m_transfers.cend(), [requestor](const Transfer& t) { return t.requestor == requestor; }))
            return;
        X11ErrorTrap trap(m_watch);
        XSelectInput(m_watch, Window(requestor), NoEventMask);
    }

    std::optional<quint64> countFor(Display* display, const QHash<quint32, quint64>& counts, const AppWindow& to) const
    {
        if (!m_watching || m_mask == 0 || to.window == 0)
            return std::nullopt;
        const quint32 own = quint32(to.window) & ~m_mask;
        quint64 total = 0;
        const auto previous = XSetErrorHandler(ignoreError);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            // A requestor window that is gone names no process any more: its asking is not counted.
            if (it.key() == own
                || (to.pid && display && clientPid(display, Window(m_requestors.value(it.key()))) == *to.pid))
                total += it.value();
        }
        XSetErrorHandler(previous);
        return total;
    }

    quint32 m_clipboardAtom;
    quint32 m_mask; // the server's resource id mask; 0 when unknown
    QList<quint32> m_textTargets;
    QHash<quint32, quint64> m_primary;   // by client (the id bits above the mask)
    QHash<quint32, quint64> m_clipboard;
    QHash<quint32, quint32> m_requestors; // a window each asking client asked with
    QHash<quint32, quint64> m_primaryTaken;   // by client: the answers read in full
    QHash<quint32, quint64> m_clipboardTaken;
    QList<Transfer> m_transfers; // being read, oldest first
    ClientRange m_ownClient;
    qsizetype m_pieceBytes = 0;
    Display* m_watch = nullptr; // where the deletions are reported; kept for the process
    bool m_watching = false;
};

class X11PrimarySelection final : public PrimarySelection {
public:
    explicit X11PrimarySelection(std::unique_ptr<SelectionConnection> connection)
        : m_connection(std::move(connection)), m_handedOut(HandedOutText::instance(*m_connection))
    {
    }

    std::optional<quint64> textHandedOut(const AppWindow& to) override
    {
        return m_handedOut.primary(m_connection->display(), to);
    }
    std::optional<quint64> textTaken(const AppWindow& by) override
    {
        return m_handedOut.primaryTaken(m_connection->display(), by);
    }

    bool isOwnedBy(const AppWindow& front) override;

    std::optional<QString> text() override
    {
        // Our own selection is answered by Qt; asking the server for it would wait on
        // this very thread.
        if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && qtClient().holds(m_connection->owner(XA_PRIMARY))) {
            const QString text = clipboard->text(QClipboard::Selection);
            return text.isNull() ? std::nullopt : std::optional<QString>(text);
        }
        return textOf(*m_connection, XA_PRIMARY);
    }

    // Qt owns the selection on its own connection and answers every request for it from
    // the event loop.
    bool setText(const QString& text) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard || !clipboard->supportsSelection())
            return false;
        freshenQtTime(*m_connection, XA_PRIMARY);
        clipboard->setText(text, QClipboard::Selection);
        return qtClient().holds(m_connection->owner(XA_PRIMARY));
    }

private:
    std::unique_ptr<SelectionConnection> m_connection;
    HandedOutText& m_handedOut;
};

bool X11PrimarySelection::isOwnedBy(const AppWindow& front)
{
    Display* display = m_connection->display();
    const Window owner = m_connection->owner(XA_PRIMARY);
    if (owner == None || front.window == 0)
        return false;
    // Every resource of one client shares the bits above the server's id mask, which the
    // server gives every client alike.
    const quint32 mask = qtClient().mask;
    if (mask != 0 && (quint32(owner) & ~mask) == (quint32(front.window) & ~mask))
        return true;
    if (!front.pid)
        return false;
    // Otherwise the owner window, or one of its ancestors, must announce the same process.
    const auto previous = XSetErrorHandler(ignoreError);
    bool same = false;
    bool announced = false;
    Window window = owner;
    for (int depth = 0; depth < 16 && window != None && window != m_connection->root(); ++depth) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, m_connection->atom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success && data && type == XA_CARDINAL && count == 1) {
            same = qint32(*reinterpret_cast<unsigned long*>(data)) == *front.pid;
            announced = true;
            XFree(data);
            break;
        }
        if (data)
            XFree(data);
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &childCount))
            break;
        if (children)
            XFree(children);
        window = parent;
    }
    // A window that names no process (Alacritty owns its selections from a bare window of a
    // second connection): the server itself knows which local process holds the connection.
    if (!announced && *front.pid > 0)
        same = clientPid(display, owner) == *front.pid;
    XSync(display, False);
    XSetErrorHandler(previous);
    return same;
}

// The clipboard read on our connection, written through Qt.
class X11Pasteboard final : public Pasteboard {
public:
    explicit X11Pasteboard(std::unique_ptr<SelectionConnection> connection)
        : m_connection(std::move(connection)), m_handedOut(HandedOutText::instance(*m_connection))
    {
    }

    std::optional<quint64> textHandedOut(const AppWindow& to) override
    {
        return m_handedOut.clipboard(m_connection->display(), to);
    }
    std::optional<quint64> textTaken(const AppWindow& by) override
    {
        return m_handedOut.clipboardTaken(m_connection->display(), by);
    }

    quint64 changeCount() override
    {
        m_count += quint64(m_connection->takeOwnerChanges());
        return m_count;
    }

    QStringList formats() override
    {
        if (const QMimeData* own = ownData())
            return own->formats();
        std::optional<SelectionConnection::Answer> targets = m_connection->convert(clipboard(), m_connection->atom("TARGETS"));
        if (!targets || targets->format != 32)
            return {};
        QStringList names;
        const auto* atoms = reinterpret_cast<const unsigned long*>(targets->bytes.constData());
        const qsizetype count = targets->bytes.size() / qsizetype(sizeof(unsigned long));
        const auto previous = XSetErrorHandler(ignoreError);
        for (qsizetype i = 0; i < count; ++i) {
            char* raw = XGetAtomName(m_connection->display(), Atom(atoms[i]));
            if (!raw)
                continue;
            const QString name = QString::fromLatin1(raw);
            XFree(raw);
            QString format;
            if (name == QLatin1String("UTF8_STRING") || name == QLatin1String("STRING") || name == QLatin1String("TEXT")
                || name.startsWith(QLatin1String("text/plain")))
                format = QStringLiteral("text/plain");
            else if (name.contains(QLatin1Char('/')))
                format = name;
            if (!format.isEmpty() && !names.contains(format))
                names.append(format);
        }
        XSetErrorHandler(previous);
        return names;
    }

    std::optional<QByteArray> data(const QString& format) override
    {
        if (const QMimeData* own = ownData())
            return own->hasFormat(format) ? std::optional<QByteArray>(own->data(format)) : std::nullopt;
        if (format == QLatin1String("text/plain")) {
            const std::optional<QString> plain = textOf(*m_connection, clipboard());
            return plain ? std::optional<QByteArray>(plain->toUtf8()) : std::nullopt;
        }
        if (auto answer = m_connection->convert(clipboard(), m_connection->atom(format.toLatin1().constData())))
            return answer->bytes;
        return std::nullopt;
    }

    std::optional<QString> text() override
    {
        if (const QMimeData* own = ownData())
            return own->hasText() ? std::optional<QString>(own->text()) : std::nullopt;
        return textOf(*m_connection, clipboard());
    }

    void write(const QList<Representation>& representations) override
    {
        freshenQtTime(*m_connection, clipboard());
        m_writer.write(representations);
    }

    void setText(const QString& text) override
    {
        freshenQtTime(*m_connection, clipboard());
        m_writer.setText(text);
    }

private:
    Atom clipboard() const { return m_connection->atom("CLIPBOARD"); }

    // Our own clipboard is answered from memory; asking the server for it would wait on
    // this very thread. The server says who owns it: Qt may not have heard yet that another
    // application took it over.
    const QMimeData* ownData() const
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard || !qtClient().holds(m_connection->owner(this->clipboard())))
            return nullptr;
        return clipboard->mimeData(QClipboard::Clipboard);
    }

    std::unique_ptr<SelectionConnection> m_connection;
    HandedOutText& m_handedOut;
    QtPasteboard m_writer;
    quint64 m_count = 0;
};

std::unique_ptr<SelectionConnection> openSelections(SelectionConnection::Notices notices)
{
    auto connection = std::make_unique<SelectionConnection>(notices);
    if (!connection->display())
        return nullptr;
    return connection;
}

} // namespace

std::unique_ptr<PrimarySelection> makeX11PrimarySelection()
{
    auto connection = openSelections(SelectionConnection::Notices::none);
    if (!connection)
        return nullptr;
    return std::make_unique<X11PrimarySelection>(std::move(connection));
}

std::unique_ptr<Pasteboard> makeX11Pasteboard()
{
    auto connection = openSelections(SelectionConnection::Notices::clipboardOwner);
    if (!connection || !connection->hasFixes())
        return nullptr;
    return std::make_unique<X11Pasteboard>(std::move(connection));
}

} // namespace platform
