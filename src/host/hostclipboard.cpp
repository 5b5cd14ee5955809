// The host clipboard: the X11 CLIPBOARD selection through SDL's window-manager information, or a text
// store of this process when SDL has no X display.
#include "host/hostclipboard.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <poll.h>

namespace {

// Without X11 the clipboard itself; with X11 the text we serve while we own the selection.
std::string local_text;
bool owned = false;

// SDL's X connection, the window that owns the selection and receives the owners' answers, and the
// atoms on that connection.
struct X11 {
    Display *display;
    Window window;
    void (*lock)();
    void (*unlock)();
    Atom clipboard, utf8, targets, text, incr, property;
};

bool connect(X11 &x) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return false;
    x.display = info.info.x11.display;
    // The managed top-level window lives as long as SDL's video does; the drawing window inside it is
    // made again when the video mode changes, which would drop the selection.
    x.window = info.info.x11.wmwindow ? info.info.x11.wmwindow : info.info.x11.window;
    x.lock = info.info.x11.lock_func;
    x.unlock = info.info.x11.unlock_func;
    if (!x.display || !x.window) return false;
    static Display *atoms_of = nullptr;
    static Atom atoms[6];
    static const char *names[6] = {"CLIPBOARD", "UTF8_STRING", "TARGETS", "TEXT", "INCR", "VELKOR_CLIPBOARD"};
    x.lock();
    if (atoms_of != x.display) {
        XInternAtoms(x.display, (char **)names, 6, False, atoms);
        atoms_of = x.display;
    }
    x.unlock();
    x.clipboard = atoms[0], x.utf8 = atoms[1], x.targets = atoms[2], x.text = atoms[3], x.incr = atoms[4];
    x.property = atoms[5];
    return true;
}

std::string latin1_to_utf8(const unsigned char *bytes, size_t n) {
    return hostclip_utf8(std::u16string(bytes, bytes + n));
}

std::string utf8_to_latin1(const std::string &utf8) {
    std::string out;
    for (char16_t u : hostclip_utf16(utf8))
        out.push_back(u <= 0xFF ? (char)u : '?');
    return out;
}

// Asks the owner for the selection as `target` and reads the answer from our window's property; false
// when the owner refuses, answers in pieces (INCR) or not before the deadline. Display lock held.
bool convert(const X11 &x, Atom target, std::chrono::steady_clock::time_point deadline, std::string *text) {
    XEvent ev;
    while (XCheckTypedWindowEvent(x.display, x.window, SelectionNotify, &ev)) {
    } // answers to requests that timed out
    XDeleteProperty(x.display, x.window, x.property);
    XConvertSelection(x.display, x.clipboard, target, x.property, x.window, CurrentTime);
    XFlush(x.display);
    for (;;) {
        if (XCheckTypedWindowEvent(x.display, x.window, SelectionNotify, &ev)) {
            if (ev.xselection.selection != x.clipboard || ev.xselection.target != target) continue;
            if (ev.xselection.property == None) return false;
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(x.display, x.window, x.property, 0, LONG_MAX / 4, True, AnyPropertyType,
                                   &type, &format, &items, &after, &data) != Success)
                return false;
            const bool ok = data && format == 8 && type != x.incr;
            if (ok)
                *text = type == XA_STRING ? latin1_to_utf8(data, items) : std::string((char *)data, items);
            if (data) XFree(data);
            return ok;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(x.display), POLLIN, 0};
        poll(&p, 1, (int)std::min<long long>(left, 10));
    }
}

int ignore_error(Display *, XErrorEvent *) {
    return 0;
}

// Serves one request of another client for our selection. The requestor may be gone by the time we
// answer, or may never have been: the errors of writing to its window are dropped, since SDL's handler
// would end the program on them.
void answer(const X11 &x, const XSelectionRequestEvent &req) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = req.display;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    // Clients older than ICCCM 2 name no property: the target is the property then.
    const Atom property = req.property != None ? req.property : req.target;
    // Longer texts would need the piecewise INCR transfer.
    long max_bytes = XExtendedMaxRequestSize(x.display);
    if (max_bytes == 0) max_bytes = XMaxRequestSize(x.display);
    max_bytes = max_bytes * 4 - 256;
    XSync(x.display, False); // earlier requests' errors still go to the usual handler
    const XErrorHandler previous = XSetErrorHandler(ignore_error);
    if (owned && req.selection == x.clipboard && req.owner == x.window) {
        if (req.target == x.targets) {
            const Atom list[4] = {x.targets, x.utf8, XA_STRING, x.text};
            XChangeProperty(x.display, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                            (const unsigned char *)list, 4);
            reply.xselection.property = property;
        } else if (req.target == x.utf8 || req.target == x.text || req.target == XA_STRING) {
            const bool latin1 = req.target == XA_STRING;
            const std::string bytes = latin1 ? utf8_to_latin1(local_text) : local_text;
            if ((long)bytes.size() <= max_bytes) {
                XChangeProperty(x.display, req.requestor, property, latin1 ? XA_STRING : x.utf8, 8,
                                PropModeReplace, (const unsigned char *)bytes.data(), (int)bytes.size());
                reply.xselection.property = property;
            }
        }
    }
    XSendEvent(x.display, req.requestor, False, NoEventMask, &reply);
    XSync(x.display, False);
    XSetErrorHandler(previous);
}

} // namespace

std::u16string hostclip_utf16(const std::string &utf8) {
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000}; // no overlong forms
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t lead = (uint8_t)utf8[i];
        uint32_t cp;
        size_t len;
        if (lead < 0x80) {
            out.push_back(lead);
            i++;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F, len = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F, len = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07, len = 4;
        } else {
            out.push_back(0xFFFD);
            i++;
            continue;
        }
        size_t k = 1;
        for (; k < len && i + k < utf8.size() && ((uint8_t)utf8[i + k] & 0xC0) == 0x80; k++)
            cp = cp << 6 | ((uint8_t)utf8[i + k] & 0x3F);
        if (k < len || cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD); // the bytes after the lead are looked at again on their own
            i++;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back((char16_t)(0xD800 | cp >> 10));
            out.push_back((char16_t)(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back((char16_t)cp);
        }
        i += len;
    }
    return out;
}

std::string hostclip_utf8(const std::u16string &units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back((char)cp);
        } else if (cp < 0x800) {
            out.push_back((char)(0xC0 | cp >> 6));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back((char)(0xE0 | cp >> 12));
            out.push_back((char)(0x80 | (cp >> 6 & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        } else {
            out.push_back((char)(0xF0 | cp >> 18));
            out.push_back((char)(0x80 | (cp >> 12 & 0x3F)));
            out.push_back((char)(0x80 | (cp >> 6 & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string hostclip_get() {
    X11 x;
    if (!connect(x)) return local_text;
    x.lock();
    const Window owner = XGetSelectionOwner(x.display, x.clipboard);
    std::string text;
    if (owner == x.window) {
        text = local_text;
    } else if (owner != None) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        if (!convert(x, x.utf8, deadline, &text) && !convert(x, XA_STRING, deadline, &text)) text.clear();
    }
    x.unlock();
    return text;
}

void hostclip_set(const std::string &utf8) {
    local_text = utf8;
    X11 x;
    if (!connect(x)) return;
    x.lock();
    XSetSelectionOwner(x.display, x.clipboard, x.window, CurrentTime);
    owned = XGetSelectionOwner(x.display, x.clipboard) == x.window;
    x.unlock();
}

void hostclip_event(const SDL_Event &event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent &xe = event.syswm.msg->event.xevent;
    if (xe.type != SelectionRequest && xe.type != SelectionClear) return;
    X11 x;
    if (!connect(x)) return;
    x.lock();
    if (xe.type == SelectionClear) {
        if (xe.xselectionclear.selection == x.clipboard && xe.xselectionclear.window == x.window)
            owned = false;
    } else {
        answer(x, xe.xselectionrequest);
    }
    x.unlock();
}
