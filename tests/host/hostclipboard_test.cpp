// The host clipboard on a real X server, as another client sees it. The HostClipboardXvfb suite runs
// through its own CTest entry under xvfb-run (tests/xvfb.cmake) and skips itself elsewhere.
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "host/hostclipboard.h"

// After GoogleTest, whose names X11's macros (None, Bool) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool under_xvfb() {
    const char *v = getenv("VELKOR_XVFB");
    return v && strcmp(v, "hostclip") == 0;
}

// A request whose requestor window is gone when we answer (a client that asked and quit) must not end
// the program; the next client's request is served as before.
TEST(HostClipboardXvfb, RequestorThatIsGoneIsSkipped) {
    if (!under_xvfb()) GTEST_SKIP() << "runs under xvfb-run (VELKOR_XVFB=hostclip)";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(64, 64, 0, 0), nullptr) << SDL_GetError();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    hostclip_set("caf\xC3\xA9");

    Display *peer = XOpenDisplay(nullptr);
    ASSERT_NE(peer, nullptr);
    const Atom clipboard = XInternAtom(peer, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(peer, "UTF8_STRING", False);
    const Atom property = XInternAtom(peer, "PEER_CLIPBOARD", False);
    const Window owner = XGetSelectionOwner(peer, clipboard);
    ASSERT_NE(owner, (Window)None);
    const Window root = DefaultRootWindow(peer);
    const Window window = XCreateSimpleWindow(peer, root, 0, 0, 1, 1, 0, 0, 0);
    const Window gone = XCreateSimpleWindow(peer, root, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(peer, gone);

    XEvent request{};
    request.xselectionrequest.type = SelectionRequest;
    request.xselectionrequest.owner = owner;
    request.xselectionrequest.requestor = gone;
    request.xselectionrequest.selection = clipboard;
    request.xselectionrequest.target = utf8;
    request.xselectionrequest.property = property;
    request.xselectionrequest.time = CurrentTime;
    XSendEvent(peer, owner, False, NoEventMask, &request);
    XConvertSelection(peer, clipboard, utf8, property, window, CurrentTime);
    XFlush(peer);

    // Our side answers from the event pump, as check_event hands the events on.
    std::string got;
    bool answered = false;
    for (int i = 0; i < 1000 && !answered; i++) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            hostclip_event(event);
        XEvent ev;
        if (XCheckTypedWindowEvent(peer, window, SelectionNotify, &ev)) {
            answered = true;
            ASSERT_EQ(ev.xselection.property, property) << "refused";
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            ASSERT_EQ(XGetWindowProperty(peer, window, property, 0, 1024, True, AnyPropertyType, &type,
                                         &format, &items, &after, &data),
                      Success);
            EXPECT_EQ(type, utf8);
            if (data) got.assign((const char *)data, items);
            XFree(data);
        }
        SDL_Delay(5);
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(got, "caf\xC3\xA9");
    EXPECT_EQ(hostclip_get(), "caf\xC3\xA9") << "still ours";
    XCloseDisplay(peer);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
