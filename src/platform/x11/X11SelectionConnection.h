#pragma once

// A display connection of our own for reading X selections (PRIMARY, CLIPBOARD), with a
// hidden window that receives what their owners send. Used only by the X11 selection
// facilities in this folder.
//
// Every request carries a fresh server time stamp: an owner that compares the request's
// time with the moment it took the selection refuses requests made with an older one (Qt
// asks with the time of the last event the application received, which may be older than
// a selection the user made since).

#include <QByteArray>

#include <optional>

// Xlib's own names for its types, so that this header need not pull in Xlib's macros.
struct _XDisplay;
typedef struct _XDisplay Display;
typedef unsigned long Atom;
typedef unsigned long Window;
typedef unsigned long Time;

namespace platform {

class SelectionConnection {
public:
    // How long an owner may take to answer one request (or to send the next piece of a
    // large answer).
    static constexpr int replyWaitMs = 1000;
    // Answers larger than this are dropped rather than held in memory.
    static constexpr qsizetype maxAnswerBytes = 64 * 1024 * 1024;

    // Which changes the server reports to this connection.
    enum class Notices { none, clipboardOwner };

    // Opens the connection only in an X11 session (Qt on xcb); display() is null otherwise.
    explicit SelectionConnection(Notices notices);
    ~SelectionConnection();
    SelectionConnection(const SelectionConnection&) = delete;
    SelectionConnection& operator=(const SelectionConnection&) = delete;

    Display* display() const { return m_display; }
    // Whether the server can report changes of the CLIPBOARD owner (the XFIXES extension).
    bool hasFixes() const { return m_hasFixes; }
    Atom atom(const char* name) const;
    Window owner(Atom selection) const;
    Window root() const;

    // Changes of the CLIPBOARD owner the server made before this call and not counted yet.
    int takeOwnerChanges();

    // The selection converted to the target, with the type the owner gave it. None when
    // nobody owns it, the owner refuses, does not answer in time, or sends more than
    // maxAnswerBytes. Large answers sent in pieces (INCR) are put together.
    struct Answer {
        QByteArray bytes;
        Atom type = 0;
        int format = 0;
    };
    std::optional<Answer> convert(Atom selection, Atom target);

    // A server time stamp later than every request the server handled before.
    std::optional<Time> serverTime();

private:
    std::optional<Answer> readProperty(Atom property);
    std::optional<Answer> readPieces(Atom property);
    void dropStaleNotices();

    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_hasFixes = false;
    bool m_countsOwners = false;
    int m_fixesEvent = 0;
    Atom m_property = 0;
    Atom m_timeProperty = 0;
    Atom m_incr = 0;
    // An owner that let a request time out is not asked again until the selection
    // changes hands: reading a whole clipboard would otherwise wait once per format.
    Window m_silentOwner = 0;
};

} // namespace platform
