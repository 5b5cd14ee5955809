// The host input pump on the machine brought up in this process, with SDL's dummy video driver: pushed
// SDL events to the keyboard processor's ring, the hotkeys, the mouse and its grab with the captions, the
// joysticks routed by [JOYSTICKS].
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/debugger.h"
#include "core/hardware.h"
#include "core/main.h"
#include "core/parameters.h"
#include "cpu/newcpu.h"
#include "gui-sdl/dialog.h"
#include "hardware/ikbd.h"
#include "hardware/input.h"
#include "hardware/joypads.h"
#include "hardware/vlkdata.h"
#include "host/host.h"
#include "support/cpu_fixture.h"
#include "support/machine_options.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The host screen's recorded requests, which it acts on at its next drawn refresh.
struct ScreenRequests : HostScreen {
    // Runs the whole machine in this process and works it from the host's end: helpers push SDL
    // events, poll() lets the input pump handle them, and drain() reads what reached the keyboard
    // processor's ring. Options that matter during startup must be set before start(), which the
    // other helpers rely on for a running machine. Effects that send no bytes are read from
    // globals such as grabbedMouse, debugging and quit_program, or from the screen's recorded
    // requests. These globals outlive a step, so tests reset them before checking the next one.
    static bool screenshot(HostScreen *s) { return s->*(&ScreenRequests::snapshotRequested); }
    // Naming the member through the derived struct gets past protected access, while the pointer's
    // type still belongs to HostScreen. It can therefore be applied to the real screen, which is
    // not a ScreenRequests.
    static int width(HostScreen *s) { return s->*(&ScreenRequests::requestedWidth); }
    static int height(HostScreen *s) { return s->*(&ScreenRequests::requestedHeight); }
};

class InputTest : public ::testing::Test {
  protected:
    // The machine is not started here, so a test can still change options that InitAll() reads.
    void SetUp() override {
        machine_test_options();
        safe_strncpy(bx_options.global.emutos, guest_path("machine_reboot.bin").c_str(), BX_PATH);
    }
    void start() {
        // The startup messages are kept for the joystick test. gtest allows one stderr capture at
        // a time, so a test can begin its own only after start() has ended this one.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(InitAll());
        init_log = testing::internal::GetCapturedStderr();
        SDL_SetModState(KMOD_NONE);
        // Throws away what startup queued, so the first poll of a test shows its own events alone.
        drain();
    }
    void TearDown() override {
        deactivate_debugger();
        ExitAll();
        // The quit request is a global and would still stand when the next test starts its
        // machine.
        quit_program = 0;
        SPCFLAGS_CLEAR(~0u);
    }

    // SDL copies the event into its queue, so the caller's local may go out of scope or be changed
    // and pushed again.
    static void push(const SDL_Event &e) { SDL_PushEvent(const_cast<SDL_Event *>(&e)); }
    // A key event: SDL symbol, Linux key code (reported as X key code + 8) and modifiers.
    static void key(bool down, int sym, int linux_code = 0, int mod = KMOD_NONE) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = (SDLKey)sym;
        // Zero is passed on without the offset of 8, to mean that the event has no key code.
        e.key.keysym.scancode = (Uint8)(linux_code ? linux_code + 8 : 0);
        e.key.keysym.mod = (SDLMod)mod;
        push(e);
    }
    static void tap(int sym, int linux_code = 0, int mod = KMOD_NONE) {
        key(true, sym, linux_code, mod);
        key(false, sym, linux_code, mod);
    }
    static void motion(int dx, int dy, int x = 320, int y = 240) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = e.motion.type = SDL_MOUSEMOTION;
        e.motion.xrel = (Sint16)dx, e.motion.yrel = (Sint16)dy;
        e.motion.x = (Uint16)x, e.motion.y = (Uint16)y;
        push(e);
    }
    static void button(bool down, int b, int x = 320, int y = 240) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = (Uint8)b;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = (Uint16)x, e.button.y = (Uint16)y;
        push(e);
    }
    // What the keyboard processor queued since the last call.
    static Bytes drain() {
        Bytes out;
        IKBD *k = getIKBD();
        while ((k->handleRead(0xFFFC00) & 1) && out.size() < 200)
            out.push_back(k->handleRead(0xFFFC02));
        return out;
    }
    // One call handles the events queued so far, so several pushes can be checked as one byte
    // sequence.
    static Bytes poll() {
        check_event();
        return drain();
    }
    static std::string caption() {
        // The strings belong to SDL and are not freed here. Title and icon name are joined with a
        // bar so that one comparison covers both.
        char *title = nullptr, *icon = nullptr;
        SDL_WM_GetCaption(&title, &icon);
        return std::string(title ? title : "") + "|" + (icon ? icon : "");
    }

    std::string init_log;
};

// The symbol is SDLK_UNKNOWN throughout, so the result can come only from the key code. Keys
// missing on a PC are placed elsewhere: F11 gives Help (62), F12 gives Undo (61) and End gives
// Insert (52).
TEST_F(InputTest, KeysOfEveryRowTheKeypadAndTheCursorBlock) {
    start();
    const struct {
        int linux_code;
        uint8_t scancode;
    } keys[] = {
        {KEY_ESC, 0x01},        {KEY_1, 0x02},          {KEY_5, 0x06},          {KEY_0, 0x0B},
        {KEY_MINUS, 0x0C},      {KEY_EQUAL, 0x0D},      {KEY_BACKSPACE, 0x0E},  {KEY_TAB, 0x0F},
        {KEY_Q, 0x10},          {KEY_T, 0x14},          {KEY_P, 0x19},          {KEY_LEFTBRACE, 0x1A},
        {KEY_RIGHTBRACE, 0x1B}, {KEY_ENTER, 0x1C},      {KEY_A, 0x1E},          {KEY_G, 0x22},
        {KEY_L, 0x26},          {KEY_SEMICOLON, 0x27},  {KEY_APOSTROPHE, 0x28}, {KEY_BACKSLASH, 0x2B},
        {KEY_GRAVE, 0x29},      {KEY_102ND, 0x60},      {KEY_Z, 0x2C},          {KEY_B, 0x30},
        {KEY_M, 0x32},          {KEY_COMMA, 0x33},      {KEY_DOT, 0x34},        {KEY_SLASH, 0x35},
        {KEY_SPACE, 0x39},      {KEY_F1, 0x3B},         {KEY_F5, 0x3F},         {KEY_F10, 0x44},
        {KEY_F11, 0x62},        {KEY_F12, 0x61},        {KEY_HOME, 0x47},       {KEY_UP, 0x48},
        {KEY_LEFT, 0x4B},       {KEY_RIGHT, 0x4D},      {KEY_DOWN, 0x50},       {KEY_END, 0x52},
        {KEY_DELETE, 0x53},     {KEY_KPMINUS, 0x4A},    {KEY_KPPLUS, 0x4E},     {KEY_KPEQUAL, 0x64},
        {KEY_KPSLASH, 0x65},    {KEY_KPASTERISK, 0x66}, {KEY_KP7, 0x67},        {KEY_KP8, 0x68},
        {KEY_KP9, 0x69},        {KEY_KP4, 0x6A},        {KEY_KP5, 0x6B},        {KEY_KP6, 0x6C},
        {KEY_KP1, 0x6D},        {KEY_KP2, 0x6E},        {KEY_KP3, 0x6F},        {KEY_KP0, 0x70},
        {KEY_KPDOT, 0x71},      {KEY_KPENTER, 0x72},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.linux_code);
        tap(SDLK_UNKNOWN, k.linux_code);
        // A release is the press code with bit 7 set. Escape, for example, is Linux code 1,
        // reaches the pump as 9, and must give 01 81.
        EXPECT_EQ(poll(), (Bytes{k.scancode, (uint8_t)(k.scancode | 0x80)}));
    }
    testing::internal::CaptureStderr();
    tap(SDLK_UNKNOWN, KEY_SYSRQ);
    EXPECT_EQ(poll(), Bytes{}) << "unmapped";
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find(
            "scancode mac:" + (std::stringstream() << std::hex << KEY_SYSRQ + 8).str() + " is not mapped"),
        std::string::npos);
}

// Each row carries the key code of the left Shift, so the differing results prove that modifiers
// are told apart by their symbol. Meta and Super send nothing to the guest.
TEST_F(InputTest, ModifierKeys) {
    start();
    const struct {
        int sym;
        bool altgr;
        Bytes sent;
    } cases[] = {
        {SDLK_LSHIFT, true, {0x2A, 0xAA}},
        {SDLK_RSHIFT, true, {0x36, 0xB6}},
        {SDLK_LCTRL, true, {0x1D, 0x9D}},
        {SDLK_RCTRL, true, {0x1D, 0x9D}},
        {SDLK_LALT, true, {0x38, 0xB8}},
        {SDLK_RALT, true, {0x4C, 0xCC}},
        {SDLK_RALT, false, {0x38, 0xB8}},
        {SDLK_MODE, true, {0x4C, 0xCC}},
        {SDLK_MODE, false, {0x38, 0xB8}},
        {SDLK_LMETA, true, {}},
        {SDLK_RMETA, true, {}},
        {SDLK_LSUPER, true, {}},
        {SDLK_RSUPER, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sym);
        // The option is read when the key arrives, so it can change on a running machine. With it
        // the right Alt has its own code 4C, without it the key counts as a second left Alt, 38.
        bx_options.ikbd.altgr = c.altgr;
        tap(c.sym, KEY_LEFTSHIFT);
        EXPECT_EQ(poll(), c.sent);
    }
}

TEST_F(InputTest, CapsLockPageKeysAndMetaKeys) {
    start();
    // Caps Lock: once per change of the modifier state, whatever key carries it.
    SDL_SetModState(KMOD_CAPS);
    tap(SDLK_a, KEY_A);
    tap(SDLK_b, KEY_B);
    EXPECT_EQ(poll(), (Bytes{0x3A, 0xBA, 0x1E, 0x9E, 0x30, 0xB0}));
    SDL_SetModState(KMOD_NONE);
    key(false, SDLK_CAPSLOCK, KEY_CAPSLOCK);
    EXPECT_EQ(poll(), (Bytes{0x3A, 0xBA})) << "the Caps Lock key itself is not translated";
    // The event's modifiers say Caps Lock is on while SDL's global state says off, and the event
    // wins.
    tap(SDLK_a, KEY_A, KMOD_LSHIFT | KMOD_CAPS);
    EXPECT_EQ(poll(), (Bytes{0x3A, 0xBA, 0x1E, 0x9E})) << "from the event's own modifiers";
    tap(SDLK_a, KEY_A, KMOD_LSHIFT);
    EXPECT_EQ(poll(), (Bytes{0x3A, 0xBA, 0x1E, 0x9E}));
    // The guest's RESET takes the host's state without telling the guest.
    SDL_SetModState(KMOD_CAPS);
    // After the reset Caps Lock counts as already known to be on, so the next event that carries
    // it is no change and sends no 3A BA.
    InputReset();
    SDL_SetModState(KMOD_NONE);
    tap(SDLK_a, KEY_A, KMOD_LSHIFT | KMOD_CAPS);
    EXPECT_EQ(poll(), (Bytes{0x1E, 0x9E}));
    // Brings the pump back to Caps Lock off and discards the bytes, so the table below starts
    // clean.
    tap(SDLK_a, KEY_A, KMOD_LSHIFT);
    poll();

    // Page Up and Page Down become Shift with a cursor key. If Shift is already held, the added 2A
    // and AA are left out. The key code is that of Q in each row, and since 10 does not appear,
    // the symbol decides here.
    const struct {
        const char *name;
        int sym, mod;
        Bytes sent;
    } cases[] = {
        {"Page Up", SDLK_PAGEUP, KMOD_NONE, {0x2A, 0x48, 0xC8, 0xAA}},
        {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, {0x2A, 0x50, 0xD0, 0xAA}},
        {"Shift Page Up", SDLK_PAGEUP, KMOD_RSHIFT, {0x48, 0xC8}},
        {"Shift Page Down", SDLK_PAGEDOWN, KMOD_LSHIFT, {0x50, 0xD0}},
        {"Meta h: Help", SDLK_h, KMOD_LMETA, {0x62, 0xE2}},
        {"Meta i: Insert", SDLK_i, KMOD_LMETA, {0x52, 0xD2}},
        {"Meta u: Undo", SDLK_u, KMOD_LMETA, {0x61, 0xE1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tap(c.sym, KEY_Q, c.mod);
        EXPECT_EQ(poll(), c.sent);
    }
    // Meta d is also the Debug hotkey: the guest receives Delete as well.
    tap(SDLK_d, KEY_D, KMOD_LMETA);
    EXPECT_EQ(poll(), (Bytes{0x53, 0xD3}));
    EXPECT_TRUE(debugging);
}

TEST_F(InputTest, DefaultHotkeysTypedWithSuperHeld) {
    // Set before start(), because the grab is made while the machine comes up.
    bx_options.startup.grab_mouse = true;
    start();
    ASSERT_TRUE(grabbedMouse);
    // Super stays down to the end of the test. The later events carry no modifier, so the pump has
    // to remember the key itself.
    key(true, SDLK_LSUPER, KEY_LEFTMETA);

    tap(SDLK_s, KEY_S);
    EXPECT_EQ(poll(), Bytes{0x9F}) << "the hotkey's press goes no further; its release does";
    EXPECT_TRUE(ScreenRequests::screenshot(host->video));

    tap(SDLK_ESCAPE, KEY_ESC);
    poll();
    EXPECT_FALSE(grabbedMouse);
    EXPECT_FALSE(canGrabMouseAgain);

    // The mode at the start is noted and not assumed, as the key only toggles it.
    const bool full = bx_options.video.fullscreen;
    tap(SDLK_f, KEY_F);
    poll();
    EXPECT_NE(bx_options.video.fullscreen, full);
    // Full screen takes the mouse even though the ungrab hotkey has just cleared
    // canGrabMouseAgain.
    EXPECT_TRUE(grabbedMouse) << "full screen grabs";
    tap(SDLK_f, KEY_F);
    poll();
    EXPECT_EQ(bx_options.video.fullscreen, full);

    tap(SDLK_d, KEY_D);
    poll();
    EXPECT_TRUE(debugging);
    EXPECT_FALSE(grabbedMouse);
    EXPECT_FALSE(canGrabMouseAgain);
    deactivate_debugger();

    tap(SDLK_COMMA, KEY_COMMA);
    EXPECT_EQ(poll(), Bytes{}) << "Setup: Meta has no release to send, and the menu takes the key's";
    EXPECT_FALSE(SDLGui_isClosed());
    close_GUI();

    tap(SDLK_r, KEY_R);
    poll();
    EXPECT_EQ(quit_program, 2) << "reboot";
    // Cleared so that the quit hotkey below has to set the 1 itself.
    quit_program = 0;

    tap(SDLK_q, KEY_Q);
    tap(SDLK_a, KEY_A);
    // The press of Q is swallowed, its release 90 still goes out, and the A queued behind it is
    // sent complete although the quit has been requested.
    EXPECT_EQ(poll(), (Bytes{0x90, 0x1E, 0x9E})) << "the rest of the poll is handled first";
    EXPECT_EQ(quit_program, 1);
}

TEST_F(InputTest, ModifierOnlyAndEmptyHotkeys) {
    start();
    // Reboot is emptied as well, which leaves quit as the hotkey that could set quit_program here.
    bx_options.hotkey_keys.reboot = {};
    bx_options.hotkey_keys.quit = {};
    // The symbol stays zero, which makes this a hotkey of modifiers alone.
    bx_options.hotkey_keys.quit.mod = (SDLMod)KMOD_LCTRL;
    tap(SDLK_x, KEY_X, KMOD_LCTRL | KMOD_LSHIFT);
    poll();
    EXPECT_EQ(quit_program, 0) << "not exactly its mask";
    // Num Lock is left out of the comparison, so it does not spoil the exact match as Shift did
    // above.
    tap(SDLK_x, KEY_X, KMOD_LCTRL | KMOD_NUM);
    poll();
    EXPECT_EQ(quit_program, 1) << "any key with exactly its modifiers";
    quit_program = 0;

    // A record of no key and no modifier ("0:0", or Return alone in the key-press dialog) matches nothing.
    bx_options.hotkey_keys.quit = {};
    bx_options.hotkey_keys.debug = {};
    bx_options.hotkey_keys.ungrab = {};
    tap(SDLK_a, KEY_A);
    EXPECT_EQ(poll(), (Bytes{0x1E, 0x9E}));
    EXPECT_EQ(quit_program, 0);
    EXPECT_FALSE(debugging);
}

// A Super key released while another window has the keyboard sends us no release: the focus loss must
// end it, or every plain key would be read with Meta held (plain q would quit).
TEST_F(InputTest, SuperReleasedOutsideTheWindowIsNoLongerHeld) {
    start();
    key(true, SDLK_LSUPER, KEY_LEFTMETA);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = e.active.type = SDL_ACTIVEEVENT;
    // A gain of 0 with the input focus flag means that the window has lost the keyboard.
    e.active.gain = 0;
    e.active.state = SDL_APPINPUTFOCUS;
    push(e);
    tap(SDLK_q, KEY_Q);
    // Both bytes must arrive. As a hotkey, Q would have lost its press 10 and sent the release
    // alone.
    EXPECT_EQ(poll(), (Bytes{0x10, 0x90}));
    EXPECT_EQ(quit_program, 0);
}

TEST_F(InputTest, SetupReleasesTheHeldModifiersFirst) {
    start();
    bx_options.hotkey_keys.setup.sym = SDLK_F1;
    // The mask holds five modifiers at once, so one key press shows the release code of each.
    bx_options.hotkey_keys.setup.mod =
        (SDLMod)(KMOD_LSHIFT | KMOD_RSHIFT | KMOD_LCTRL | KMOD_LALT | KMOD_RALT);
    for (bool altgr : {true, false}) {
        SCOPED_TRACE(altgr);
        bx_options.ikbd.altgr = altgr;
        key(true, SDLK_F1, KEY_F1, bx_options.hotkey_keys.setup.mod);
        // The guest must see these releases now, because the open menu takes the real ones later
        // and the keys would stay held in the guest. F1 itself, 3B, is not sent. The right Alt is
        // released with the code it was pressed with, so the last byte follows altgr.
        EXPECT_EQ(poll(), (Bytes{0xAA, 0xB6, 0x9D, 0xB8, (uint8_t)(altgr ? 0xCC : 0xB8)}));
        EXPECT_FALSE(SDLGui_isClosed()) << "the menu is open";
        close_GUI();
    }
}

TEST_F(InputTest, WindowActivationGrabsOnlyUntilUngrabOrDebug) {
    start();
    getVLKDATA()->handleWrite(0xF90000, 0); // the guest's mouse driver is active
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = e.active.type = SDL_ACTIVEEVENT;
    e.active.gain = 1;
    e.active.state = SDL_APPMOUSEFOCUS;
    // Escape is the ungrab hotkey and D the debug one. Both must forbid the grab on activation,
    // not just release the mouse.
    for (int sym : {SDLK_ESCAPE, SDLK_d}) {
        SCOPED_TRACE(sym);
        grabMouse(true);
        tap(sym, KEY_ESC, KMOD_LMETA);
        poll();
        // Closes the debugger after the D round. Closing it must not bring the grab back either.
        deactivate_debugger();
        ASSERT_FALSE(grabbedMouse);
        push(e);
        poll();
        EXPECT_FALSE(grabbedMouse) << "activation no longer grabs";
        // A click is the user's own request for the mouse, so it grabs again and lifts the ban on
        // activation grabs.
        button(true, SDL_BUTTON_LEFT);
        poll();
        EXPECT_TRUE(grabbedMouse) << "a left click still does";
    }
    // Releasing by a direct call, unlike the hotkeys, leaves the permission that the click
    // restored.
    grabMouse(false);
    push(e);
    poll();
    EXPECT_TRUE(grabbedMouse) << "after a click's grab, activation grabs again";
}

TEST_F(InputTest, ResizeReachesTheScreenAndTheFixedSize) {
    start();
    // With a fixed size set, a resize by the user also becomes the new fixed size. Without it, the
    // second resize reaches the screen as 1024 while the option keeps its 800.
    bx_options.autozoom.fixed_size = true;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = e.resize.type = SDL_VIDEORESIZE;
    e.resize.w = 800, e.resize.h = 600;
    push(e);
    poll();
    EXPECT_EQ(ScreenRequests::width(host->video), 800);
    EXPECT_EQ(ScreenRequests::height(host->video), 600);
    EXPECT_EQ(bx_options.autozoom.width, 800);
    EXPECT_EQ(bx_options.autozoom.height, 600);
    bx_options.autozoom.fixed_size = false;
    e.resize.w = 1024, e.resize.h = 768;
    push(e);
    poll();
    EXPECT_EQ(ScreenRequests::width(host->video), 1024);
    EXPECT_EQ(bx_options.autozoom.width, 800);
}

TEST_F(InputTest, GrabbedMouseMotionAndButtons) {
    start();
    grabMouse(true);
    // The key name in the title comes from the ungrab hotkey, here the left Meta with Escape.
    EXPECT_EQ(caption(), "press [LM+escape] or middle mouse button to release input grab|Velkor");
    motion(40, 40);
    EXPECT_EQ(poll(), Bytes{}) << "the grab's first motion counts 0";
    motion(100, -70);
    // The pump passes the motion on whole and the keyboard processor splits it into steps of at
    // most 63: 100 = 63 + 37 and -70 = -63 - 7.
    EXPECT_EQ(poll(), (Bytes{0xF8, 0x3F, 0xC1, 0xF8, 0x25, 0xF9}));
    button(true, SDL_BUTTON_LEFT);
    // The header is F8 plus 2 for the left button and 1 for the right, so both together give FB.
    EXPECT_EQ(poll(), (Bytes{0xFA, 0, 0}));
    // A jump as large as 300 is dropped for both axes, so the 5 is lost too, but a packet with the
    // button state still goes out.
    motion(300, 5);
    EXPECT_EQ(poll(), (Bytes{0xFA, 0, 0})) << "moves nothing, still sends the buttons";
    button(true, SDL_BUTTON_RIGHT);
    button(false, SDL_BUTTON_LEFT);
    EXPECT_EQ(poll(), (Bytes{0xFB, 0, 0, 0xF9, 0, 0}));
    button(false, SDL_BUTTON_RIGHT);
    // Discards the packet of the last release, so the wheel bytes below stand alone.
    poll();

    // The wheel, then the middle button, without and with WheelEiffel.
    button(true, SDL_BUTTON_WHEELUP);
    button(false, SDL_BUTTON_WHEELUP);
    button(true, SDL_BUTTON_WHEELDOWN);
    button(false, SDL_BUTTON_WHEELDOWN);
    // Without WheelEiffel a wheel step is a tap on the cursor up or down key.
    EXPECT_EQ(poll(), (Bytes{0x48, 0xC8, 0x50, 0xD0}));
    bx_options.ikbd.wheel_eiffel = true;
    button(true, SDL_BUTTON_WHEELUP);
    button(false, SDL_BUTTON_WHEELUP);
    // No release follows, and one packet still comes out: with WheelEiffel the press of the wheel
    // button makes the packet.
    button(true, SDL_BUTTON_WHEELDOWN);
    button(true, SDL_BUTTON_MIDDLE);
    button(false, SDL_BUTTON_MIDDLE);
    // A wheel step is now an eight-byte packet starting with F6 05 and ending in 59 for up or 5A
    // for down. The middle button becomes a key, 37 and B7, and no longer releases the mouse.
    EXPECT_EQ(poll(), (Bytes{0xF6, 5, 0, 0, 0, 0, 0, 0x59, 0xF6, 5, 0, 0, 0, 0, 0, 0x5A, 0x37, 0xB7}));
    EXPECT_TRUE(grabbedMouse);
    bx_options.ikbd.wheel_eiffel = false;
    button(true, SDL_BUTTON_MIDDLE);
    EXPECT_EQ(poll(), Bytes{});
    EXPECT_FALSE(grabbedMouse) << "the middle button releases";
    EXPECT_FALSE(canGrabMouseAgain);
    EXPECT_EQ(caption(), "Velkor: no input grab|Velkor");
}

TEST_F(InputTest, UngrabbedMouseAndTheGuestPointer) {
    start();
    motion(10, 10);
    button(true, SDL_BUTTON_RIGHT);
    EXPECT_EQ(poll(), Bytes{}) << "not grabbed: nothing reaches the guest";
    EXPECT_FALSE(grabbedMouse);

    // The guest's driver reports its pointer; a release puts the host pointer there and remembers it.
    VLKDATA *v = getVLKDATA();
    // Each coordinate is a word written high byte first: X is 0 and 100 at 0E and 0F, Y is 0 and
    // 50 at 10 and 11.
    for (uint32_t a : {0xF9000Eu, 0xF9000Fu, 0xF90010u, 0xF90011u})
        v->handleWrite(a, (uint8_t)(a == 0xF9000F ? 100 : a == 0xF90011 ? 50 : 0));
    grabMouse(true);
    releaseTheMouse();
    EXPECT_EQ(atari_mouse_xpos, 100);
    EXPECT_EQ(atari_mouse_ypos, 50);
    SDL_WarpMouse(130, 70); // the host pointer moves on outside the grab
    // Handles any motion event caused by the warp while the mouse is still free, so it cannot
    // count as the first motion of the grab below.
    poll();
    button(true, SDL_BUTTON_LEFT, 130, 70);
    // The jump is the difference of the two pointers, 130 - 100 = 30 and 70 - 50 = 20. The header
    // is F8 and not FA: the click that grabs is not passed on as a button press.
    EXPECT_EQ(poll(), (Bytes{0xF8, 30, 20})) << "the guest pointer jumps to the host pointer";
    EXPECT_TRUE(grabbedMouse);
    EXPECT_EQ(v->getMouseX(), 130);
    EXPECT_EQ(v->getMouseY(), 70);

    // At the window's edge the guest pointer leaves, and the next poll releases the mouse.
    v->setMouseX(0);
    // The first motion after a grab counts as 0, so an empty one is spent here and the -3 takes
    // full effect.
    motion(0, 0);
    motion(-3, 0);
    EXPECT_EQ(poll(), (Bytes{0xF8, (uint8_t)-3, 0}));
    EXPECT_TRUE(mouseOut);
    // The mouse is still held in this poll, so the guest gets the last motion before the release.
    EXPECT_TRUE(grabbedMouse);
    poll();
    EXPECT_FALSE(mouseOut);
    EXPECT_FALSE(grabbedMouse);
}

TEST_F(InputTest, JoysticksRoutedByTheSettings) {
    start();
    EXPECT_NE(init_log.find("Could not open joystick 0"), std::string::npos) << "this machine has none";
    // The settings map each guest port to a host joystick number. The first two are crossed: host
    // 1 feeds joystick 0 and host 0 feeds joystick 1. Pushed events need no real device behind
    // them.
    bx_options.joysticks.ikbd0 = 1;
    bx_options.joysticks.ikbd1 = 0;
    bx_options.joysticks.joypad_a = 2;
    bx_options.joysticks.joypad_b = 3;
    // The kind selects the event: 0 is an axis, 1 a hat, which ignores n, and anything else a
    // button that is down when value is not zero.
    auto joy = [](int which, int kind, int n, int value) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        if (kind == 0) {
            e.type = e.jaxis.type = SDL_JOYAXISMOTION;
            e.jaxis.which = (Uint8)which, e.jaxis.axis = (Uint8)n, e.jaxis.value = (Sint16)value;
        } else if (kind == 1) {
            e.type = e.jhat.type = SDL_JOYHATMOTION;
            e.jhat.which = (Uint8)which, e.jhat.value = (Uint8)value;
        } else {
            e.type = e.jbutton.type = value ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
            e.jbutton.which = (Uint8)which, e.jbutton.button = (Uint8)n;
            e.jbutton.state = value ? SDL_PRESSED : SDL_RELEASED;
        }
        push(e);
    };
    joy(0, 0, 1, -30000);
    joy(0, 1, 0, SDL_HAT_RIGHT);
    joy(0, 2, 0, 1);
    joy(1, 2, 0, 1);
    // The hat replaces the axis direction, so up (01) turns into right (08) and not 09, and fire
    // then adds 80.
    EXPECT_EQ(poll(), (Bytes{0xFF, 0x01, 0xFF, 0x08, 0xFF, 0x88})) << "joystick 0's events are dropped";

    joy(2, 0, 1, -30000); // pad A up
    joy(2, 2, 0, 1);      // pad A fire A
    joy(3, 1, 0, SDL_HAT_DOWN);
    // The pads have registers of their own, so nothing may appear in the keyboard processor's
    // ring.
    EXPECT_EQ(poll(), Bytes{});
    JOYPADS *p = getJOYPADS();
    p->handleWrite(0xFF9202, 0xFF);
    // Lines are selected by a zero bit, and FE selects the first line of pad A. Pressed inputs
    // read as zero too: up clears bit 0 of FF9202, giving FE, and fire A clears bit 1 of FF9201,
    // giving FD.
    p->handleWrite(0xFF9203, 0xFE);
    EXPECT_EQ(p->handleRead(0xFF9202), 0xFE);
    EXPECT_EQ(p->handleRead(0xFF9201), 0xFD);
    p->handleWrite(0xFF9203, 0xEF); // pad B's first line: its directions in bits 7-4
    // Down is the second direction bit of the pad, bit 5 for pad B, so FF - 20 = DF. Pad A's held
    // up does not show, because its line is no longer selected.
    EXPECT_EQ(p->handleRead(0xFF9202), 0xDF);
}

} // namespace
