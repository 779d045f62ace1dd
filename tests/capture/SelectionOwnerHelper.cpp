// Owns the clipboard with a numbered text of N characters (the only argument) and sends
// anything larger than 64 KiB in pieces (INCR), as GTK and Xt applications do with large
// data. Prints "owner" once it holds the clipboard and ends when it loses it.

#include "NumberedText.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr qsizetype kPiece = 64 * 1024;

// The requestor's window may be gone before its answer is written.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

struct Transfer {
    Window requestor;
    Atom property;
    qsizetype offset;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QByteArray text = numberedText(std::atoll(argv[1])).toUtf8();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreError);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 1;
    std::puts("owner");
    std::fflush(stdout);

    std::vector<Transfer> transfers;
    while (true) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            return 0;
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property == None ? request.target : request.property;
            if (request.target == targets) {
                const Atom offered[] = {targets, utf8};
                XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
            } else if (request.target == utf8 && text.size() <= kPiece) {
                XChangeProperty(display, request.requestor, reply.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
            } else if (request.target == utf8) {
                // Each deletion of the property by the requestor asks for the next piece.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                const long size = long(text.size());
                XChangeProperty(display, request.requestor, reply.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                transfers.push_back({request.requestor, reply.property, 0});
            } else {
                reply.property = None;
            }
            XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(display);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            for (auto it = transfers.begin(); it != transfers.end(); ++it) {
                if (it->requestor != event.xproperty.window || it->property != event.xproperty.atom)
                    continue;
                const qsizetype length = std::min(kPiece, text.size() - it->offset);
                XChangeProperty(display, it->requestor, it->property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.constData() + it->offset), int(length));
                it->offset += length;
                if (length == 0) // the empty piece that ends the answer
                    transfers.erase(it);
                XFlush(display);
                break;
            }
        }
    }
}
