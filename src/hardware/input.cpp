/*
 * Drains the SDL event queue and turns events into guest input, GUI actions or changes to the
 * emulator itself. check_event hands keys, mouse and joysticks to their handlers; while the GUI is
 * open, key and mouse events go to it instead of the guest. The handlers share the grab flags, the
 * button state and the held Super keys, which InputInit must set up first. A pointer leaving the
 * window and a quit are only noted as flags during dispatch: check_event acts on the quit once the
 * queue is empty, and on the pointer at its next call.
 */
#include "hardware/input.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/debugger.h"
#include "core/hardware.h"
#include "core/main.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/newcpu.h"
#include "gui-sdl/displaykeysym.h"
#include "gui-sdl/dialog.h"
#include "hardware/ikbd.h"
#include "hardware/joypads.h"
#include "hardware/vlkdata.h"
#include "host/host.h"
#include "host/hostclipboard.h"
#include "natfeat/nf_base.h"

// Modifiers that take part in a hotkey: shifts, controls, alts, metas and mode.
static constexpr uint32_t HOTKEY_MODS = 0x4FC3;

bool grabbedMouse = false;
// Set by a new grab and cleared when the user lets go on purpose (ungrab or debugger hotkey,
// middle button). A release at the window edge leaves it set, so check_event may grab again when
// the pointer returns.
bool canGrabMouseAgain = false;
bool hiddenMouse = false;
bool ignoreMouseMotionEvent = false;
bool mouseOut = false;
// Guest pointer position saved at the last release with an active mouse driver; while negative,
// grabTheMouse sends no motion.
int atari_mouse_xpos = -1, atari_mouse_ypos = -1;
static bool pendingQuit = false;
static bool capslockState = false;
static bool cur_fullscreen = false;
static int but = 0; // guest buttons: bit 1 left, bit 0 right
static SDL_Joystick *sdl_joysticks[4];
static SDL_Cursor *velkor_cursor = nullptr;
static NF_Base *fvdi = nullptr;
// Super keys held: SDL on X11 reports them as keys but sets no modifier for them.
static uint32_t superMods = 0;

// X key codes of the keys by their Linux names (<linux/input-event-codes.h> + 8).
enum : int {
    // A name without a value is one more than the name before, so X_1 is 10 and X_KPDOT is 91;
    // inserting or moving a name shifts those after it.
    X_ESC = 9,
    X_1,
    X_2,
    X_3,
    X_4,
    X_5,
    X_6,
    X_7,
    X_8,
    X_9,
    X_0,
    X_MINUS,
    X_EQUAL,
    X_BACKSPACE,
    X_TAB,
    X_Q,
    X_W,
    X_E,
    X_R,
    X_T,
    X_Y,
    X_U,
    X_I,
    X_O,
    X_P,
    X_LEFTBRACE,
    X_RIGHTBRACE,
    X_ENTER,
    X_LEFTCTRL,
    X_A,
    X_S,
    X_D,
    X_F,
    X_G,
    X_H,
    X_J,
    X_K,
    X_L,
    X_SEMICOLON,
    X_APOSTROPHE,
    X_GRAVE,
    X_LEFTSHIFT,
    X_BACKSLASH,
    X_Z,
    X_X,
    X_C,
    X_V,
    X_B,
    X_N,
    X_M,
    X_COMMA,
    X_DOT,
    X_SLASH,
    X_RIGHTSHIFT,
    X_KPASTERISK,
    X_LEFTALT,
    X_SPACE,
    X_CAPSLOCK,
    X_F1,
    X_F2,
    X_F3,
    X_F4,
    X_F5,
    X_F6,
    X_F7,
    X_F8,
    X_F9,
    X_F10,
    X_NUMLOCK,
    X_SCROLLLOCK,
    X_KP7,
    X_KP8,
    X_KP9,
    X_KPMINUS,
    X_KP4,
    X_KP5,
    X_KP6,
    X_KPPLUS,
    X_KP1,
    X_KP2,
    X_KP3,
    X_KP0,
    X_KPDOT,
    X_102ND = 86 + 8,
    X_F11,
    X_F12,
    X_KPENTER = 96 + 8,
    X_RIGHTCTRL,
    X_KPSLASH,
    X_HOME = 102 + 8,
    X_UP,
    X_PAGEUP,
    X_LEFT,
    X_RIGHT,
    X_END,
    X_DOWN,
    X_PAGEDOWN,
    X_INSERT,
    X_DELETE,
    X_KPEQUAL = 117 + 8,
};

// clang-format off
const int keyboardTable[128] = {
    // 0x00-0x0F
    -1, X_ESC, X_1, X_2, X_3, X_4, X_5, X_6, X_7, X_8, X_9, X_0, X_MINUS, X_EQUAL, X_BACKSPACE, X_TAB,
    // 0x10-0x1F (0x1D Control by its symbol)
    X_Q, X_W, X_E, X_R, X_T, X_Y, X_U, X_I, X_O, X_P, X_LEFTBRACE, X_RIGHTBRACE, X_ENTER, -1, X_A, X_S,
    // 0x20-0x2F (0x2A left Shift by its symbol): the key left of 1 is 0x29 and the one above Return 0x2B,
    // as a PC keyboard sends them, so that the guest's layouts give them the characters printed on them
    X_D, X_F, X_G, X_H, X_J, X_K, X_L, X_SEMICOLON, X_APOSTROPHE, X_GRAVE, -1, X_BACKSLASH, X_Z, X_X, X_C, X_V,
    // 0x30-0x3F (0x36 right Shift, 0x38 Alt, 0x3A Caps Lock)
    X_B, X_N, X_M, X_COMMA, X_DOT, X_SLASH, -1, -1, -1, X_SPACE, -1, X_F1, X_F2, X_F3, X_F4, X_F5,
    // 0x40-0x4F: F6-F10, Home (Clr Home), cursor keys, keypad - and +
    X_F6, X_F7, X_F8, X_F9, X_F10, -1, -1, X_HOME, X_UP, -1, X_KPMINUS, X_LEFT, -1, X_RIGHT, X_KPPLUS, -1,
    // 0x50-0x5F: cursor down, End as Insert, Delete
    X_DOWN, -1, X_END, X_DELETE, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    // 0x60-0x6F: the key left of Z, F12 as Undo, F11 as Help, keypad ( / * 7 8 9 4 5 6 1 2 3
    X_102ND, X_F12, X_F11, -1, X_KPEQUAL, X_KPSLASH, X_KPASTERISK, X_KP7, X_KP8, X_KP9, X_KP4, X_KP5, X_KP6,
    X_KP1, X_KP2, X_KP3,
    // 0x70-0x7F: keypad 0 . Enter
    X_KP0, X_KPDOT, X_KPENTER, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};
// clang-format on

// The program's pointer: 'X' black, '.' white, blank transparent; hot spot 0,0.
static const char *const cursor_picture[19] = {
    "X",         "XX",        "X.X",        "X..X",        "X...X",     "X....X",   "X.....X",
    "X......X",  "X.......X", "X........X", "X.....XXXXX", "X..X..X",   "X.X X..X", "XX  X..X",
    "X    X..X", "     X..X", "      X..X", "      X..X",  "       XX",
};

// Packs the picture into two bit planes, 4 bytes to a row of 32 pixels, leftmost pixel in the top
// bit. Data and mask both set give black, mask alone white, neither transparent, so the rows below
// the picture stay invisible.
static SDL_Cursor *make_cursor() {
    Uint8 data[4 * 32] = {}, mask[4 * 32] = {};
    for (int row = 0; row < 19; row++)
        for (int col = 0; cursor_picture[row][col]; col++) {
            const char c = cursor_picture[row][col];
            const int i = row * 4 + col / 8;
            const Uint8 bit = (Uint8)(0x80 >> (col % 8));
            if (c == 'X') data[i] |= bit, mask[i] |= bit;
            if (c == '.') mask[i] |= bit;
        }
    return SDL_CreateCursor(data, mask, 32, 32, 0, 0);
}

static void show_cursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    hiddenMouse = !show;
}

void InputInit() {
    pendingQuit = mouseOut = ignoreMouseMotionEvent = false;
    grabbedMouse = canGrabMouseAgain = false;
    atari_mouse_xpos = atari_mouse_ypos = -1;
    but = 0;
    superMods = 0;
    fvdi = nullptr;
    velkor_cursor = make_cursor();
    if (velkor_cursor) SDL_SetCursor(velkor_cursor);
    if (bx_options.startup.grab_mouse) {
        if (!bx_options.video.fullscreen) SDL_WarpMouse(160, 100);
        grabMouse(true);
        show_cursor(false);
    }
    capslockState = false;
    // The X events SDL does not handle itself, among them the clipboard's selection requests.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // putenv keeps the pointer instead of copying the text, so the array has to be static.
    static char three_buttons[] = "SDL_HAS3BUTTONMOUSE=1";
    putenv(three_buttons);
    // Same order as targets in joystick_event: two for the keyboard processor, then joypads A and
    // B. A negative number means no joystick; one that fails to open only leaves its slot null.
    const int numbers[4] = {bx_options.joysticks.ikbd0, bx_options.joysticks.ikbd1,
                            bx_options.joysticks.joypad_a, bx_options.joysticks.joypad_b};
    for (int i = 0; i < 4; i++) {
        sdl_joysticks[i] = nullptr;
        if (numbers[i] < 0) continue;
        sdl_joysticks[i] = SDL_JoystickOpen(numbers[i]);
        if (!sdl_joysticks[i]) ndebug::pdbprintf("Could not open joystick %d", numbers[i]);
    }
}

void InputReset() {
    capslockState = SDL_GetModState() & KMOD_CAPS;
}

void InputExit() {
    grabMouse(false);
    show_cursor(true);
    for (SDL_Joystick *&j : sdl_joysticks) {
        if (j) SDL_JoystickClose(j);
        j = nullptr;
    }
    if (velkor_cursor) SDL_FreeCursor(velkor_cursor);
    velkor_cursor = nullptr;
}

// The grab and cursor change only when the state does, so repeated calls are harmless, but the
// caption is written every time. A release leaves canGrabMouseAgain to the caller.
bool grabMouse(bool grab) {
    const bool was = grabbedMouse;
    if (grab && !grabbedMouse) {
        SDL_WM_GrabInput(SDL_GRAB_ON);
        grabbedMouse = canGrabMouseAgain = true;
        show_cursor(false);
        ignoreMouseMotionEvent = true; // the grab's pointer jump
    } else if (!grab && grabbedMouse) {
        SDL_WM_GrabInput(SDL_GRAB_OFF);
        grabbedMouse = false;
        show_cursor(true);
    }
    if (grabbedMouse) {
        char key[32], caption[128];
        displayKeysym(bx_options.hotkey_keys.ungrab, key, sizeof key);
        snprintf(caption, sizeof caption, "press [%s] or middle mouse button to release input grab", key);
        SDL_WM_SetCaption(caption, "Velkor");
    } else {
        SDL_WM_SetCaption("Velkor: no input grab", "Velkor");
    }
    return was;
}

// Turns the distance between the saved guest position and the host pointer into one relative
// motion: released at 100,50 and now at 130,40, it sends 30,-10 with no button held. The pointer
// is read before the grab can move it.
void grabTheMouse() {
    VLKDATA *v = getVLKDATA();
    if (v && atari_mouse_xpos >= 0 && atari_mouse_ypos >= 0) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        v->setMouseX(x);
        v->setMouseY(y);
        if ((x != atari_mouse_xpos || y != atari_mouse_ypos) && getIKBD())
            getIKBD()->SendMouseMotion(x - atari_mouse_xpos, y - atari_mouse_ypos, 0);
    }
    show_cursor(false);
    grabMouse(true);
}

// Ends the grab before warping the host pointer, and keeps the guest position for the next
// grabTheMouse. Without an active driver the saved position and the host pointer stay as they
// were.
void releaseTheMouse() {
    grabMouse(false);
    show_cursor(true);
    VLKDATA *v = getVLKDATA();
    if (v && v->isDriverActive()) {
        atari_mouse_xpos = v->getMouseX();
        atari_mouse_ypos = v->getMouseY();
        // A driver that has not reported its pointer yet leaves the host pointer where it is.
        if (atari_mouse_xpos >= 0 && atari_mouse_ypos >= 0)
            SDL_WarpMouse((Uint16)atari_mouse_xpos, (Uint16)atari_mouse_ypos);
    }
}

// Shows the cursor and frees the input directly through SDL, leaving hiddenMouse and grabbedMouse
// untouched, so that close_GUI can restore the state from before.
void open_GUI() {
    if (!isGuiAvailable || !SDLGui_isClosed()) return;
    cur_fullscreen = bx_options.video.fullscreen;
    SDL_ShowCursor(SDL_ENABLE);
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    SDLGui_Open(nullptr);
}

void close_GUI() {
    if (!isGuiAvailable) return;
    SDLGui_Close();
    // The option may have changed while the GUI was open, with the screen still in the old mode.
    // The old value is put back first so that toggleFullScreen starts from the mode in force.
    if (bx_options.video.fullscreen != cur_fullscreen && host && host->video) {
        bx_options.video.fullscreen = cur_fullscreen;
        host->video->toggleFullScreen();
        if (bx_options.video.fullscreen && !grabbedMouse) grabTheMouse();
    }
    if (hiddenMouse) SDL_ShowCursor(SDL_DISABLE);
    if (grabbedMouse) SDL_WM_GrabInput(SDL_GRAB_ON);
    if (host && host->video) host->video->forceRefreshScreen();
}

uint32_t input_modifiers(const SDL_KeyboardEvent &key) {
    uint32_t mods = key.keysym.mod;
    // Caps Lock and Num Lock lie outside HOTKEY_MODS, so an event carrying only these counts as
    // carrying none.
    if (!(mods & HOTKEY_MODS)) mods = SDL_GetModState();
    return mods | superMods;
}

// A record without key and without modifiers matches nothing (it would match every plain key); one of
// modifiers alone matches any key pressed with exactly those modifiers.
static bool hotkey_matches(const SDL_keysym &hotkey, const SDL_KeyboardEvent &key, uint32_t mods) {
    if (hotkey.sym == 0 && hotkey.mod == 0) return false;
    // The modifiers must be equal, not just include the wanted ones: a hotkey with mod 0x0001
    // (left Shift) matches 0x1001 with Num Lock on, as 0x1001 & 0x4FC3 = 0x0001, but neither right
    // Shift nor Shift with Control.
    return (hotkey.sym == 0 || hotkey.sym == key.keysym.sym) && (mods & HOTKEY_MODS) == (uint32_t)hotkey.mod;
}

static void send_key(int scancode) {
    if (IKBD *k = getIKBD()) k->SendKey((uint8_t)scancode);
}

static void toggle_full_screen() {
    if (host && host->video) host->video->toggleFullScreen();
}

// The GUI's answer to an event: 1 close, 2 close and reboot, 3 close and quit.
static void gui_event(const SDL_Event &event) {
    switch (SDLGui_DoEvent(event)) {
    case 1:
        close_GUI();
        break;
    case 2:
        close_GUI();
        RestartAll();
        break;
    case 3:
        close_GUI();
        pendingQuit = true;
        break;
    default:
        break;
    }
}

// Returns whether a hotkey acted.
static bool run_hotkeys(const SDL_KeyboardEvent &key, uint32_t mods) {
    const bx_hotkeys_t &hk = bx_options.hotkey_keys;
    if (hotkey_matches(hk.quit, key, mods)) {
        pendingQuit = true;
    } else if (hotkey_matches(hk.reboot, key, mods)) {
        RestartAll();
    } else if (hotkey_matches(hk.setup, key, mods)) {
        // The guest would see its modifiers held for as long as the GUI is open.
        if (mods & KMOD_LSHIFT) send_key(0xAA);
        if (mods & KMOD_RSHIFT) send_key(0xB6);
        if (mods & KMOD_CTRL) send_key(0x9D);
        if (mods & KMOD_LALT) send_key(0xB8);
        // Has to follow the choice key_event makes for this key: 0x4C is released by 0xCC, 0x38 by
        // 0xB8.
        if (mods & (KMOD_RALT | KMOD_MODE)) send_key(bx_options.ikbd.altgr ? 0xCC : 0xB8);
        open_GUI();
    } else if (hotkey_matches(hk.debug, key, mods)) {
        releaseTheMouse();
        canGrabMouseAgain = false;
        activate_debugger();
    } else if (hotkey_matches(hk.ungrab, key, mods)) {
        if (bx_options.video.fullscreen) toggle_full_screen();
        releaseTheMouse();
        canGrabMouseAgain = false;
    } else if (hotkey_matches(hk.screenshot, key, mods)) {
        if (host && host->video) host->video->doScreenshot();
    } else if (hotkey_matches(hk.fullscreen, key, mods)) {
        toggle_full_screen();
        if (bx_options.video.fullscreen && !grabbedMouse) grabTheMouse();
    } else {
        return false;
    }
    return true;
}

// Tracks the Super keys first, even with the GUI open, because the modifiers and so the hotkeys
// depend on them. The table lookup comes last, for keys that no earlier step has used up.
static void key_event(const SDL_Event &event) {
    const SDL_KeyboardEvent &key = event.key;
    const bool down = key.type == SDL_KEYDOWN;
    const SDLKey sym = key.keysym.sym;
    const int release = down ? 0 : 0x80;
    if (sym == SDLK_LSUPER || sym == SDLK_RSUPER) {
        const uint32_t bit = sym == SDLK_LSUPER ? KMOD_LMETA : KMOD_RMETA;
        superMods = down ? (superMods | bit) : (superMods & ~bit);
    }
    const uint32_t mods = input_modifiers(key);
    if (!SDLGui_isClosed()) {
        gui_event(event);
        return;
    }
    const bool caps = mods & KMOD_CAPS;
    // The guest is brought in step by a whole stroke before the key that revealed the change: with
    // Caps Lock switched on elsewhere, the next A gives 0x3A, 0xBA, 0x1E. The Caps Lock key itself
    // therefore needs no code of its own and returns below.
    if (caps != capslockState) {
        send_key(0x3A);
        send_key(0xBA);
        capslockState = caps;
    }
    if (sym == SDLK_CAPSLOCK) return;
    const bool hotkey = down && run_hotkeys(key, mods);

    // Page Up and Page Down reach the guest as Shift with a cursor key. Page Up sends 0x2A, 0x48
    // when pressed and 0xC8, 0xAA when released; with a real Shift held only the cursor code goes
    // out, so the guest does not see that Shift released.
    if (sym == SDLK_PAGEUP || sym == SDLK_PAGEDOWN) {
        const bool shifted = mods & KMOD_SHIFT;
        const int cursor = sym == SDLK_PAGEDOWN ? 0x50 : 0x48;
        if (down) {
            if (!shifted) send_key(0x2A);
            send_key(cursor);
        } else {
            send_key(cursor | 0x80);
            if (!shifted) send_key(0xAA);
        }
        return;
    }
    // Left Super counts here too, through superMods. The four codes are those the table gives to
    // Delete, F11, End and F12; other keys fall through and are sent as usual.
    if (mods & KMOD_LMETA) {
        int scancode = 0;
        switch (sym) {
        case SDLK_d:
            scancode = 0x53;
            break; // Delete
        case SDLK_h:
            scancode = 0x62;
            break; // Help
        case SDLK_i:
            scancode = 0x52;
            break; // Insert
        case SDLK_u:
            scancode = 0x61;
            break; // Undo
        default:
            break;
        }
        if (scancode) {
            send_key(scancode | release);
            return;
        }
    }
    if (hotkey) return;

    // Modifiers go by symbol, so they follow the host's key layout; their table entries are -1 and
    // the lookup below would not find them.
    switch (sym) {
    case SDLK_RSHIFT:
        send_key(0x36 | release);
        return;
    case SDLK_LSHIFT:
        send_key(0x2A | release);
        return;
    case SDLK_RCTRL:
    case SDLK_LCTRL:
        send_key(0x1D | release);
        return;
    case SDLK_LALT:
        send_key(0x38 | release);
        return;
    case SDLK_RALT:
    case SDLK_MODE:
        send_key((bx_options.ikbd.altgr ? 0x4C : 0x38) | release);
        return;
    case SDLK_RMETA:
    case SDLK_LMETA:
    case SDLK_LSUPER:
    case SDLK_RSUPER:
        return; // the Meta modifiers send nothing
    default:
        break;
    }
    // The table is searched from host code to guest index: A is host code 38, found at index 0x1E,
    // so the press sends 0x1E and the release 0x9E. The mask keeps code non-negative, so it never
    // equals a -1 entry.
    const int code = key.keysym.scancode & 0xFF;
    for (int i = 1; i <= 0x72; i++)
        if (keyboardTable[i] == code) {
            send_key(i | release);
            return;
        }
    ndebug::pdbprintf("scancode mac:%x is not mapped", code);
}

static void mouse_event(const SDL_Event &event) {
    if (!fvdi) fvdi = NFGetDriver("fVDI");
    if (!SDLGui_isClosed()) {
        gui_event(event);
        return;
    }
    const bool motion = event.type == SDL_MOUSEMOTION;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    // While ungrabbed the pointer belongs to the host: a left button event only takes the grab and
    // is not itself passed to the guest.
    if (!grabbedMouse) {
        if (!motion && event.button.button == SDL_BUTTON_LEFT) grabTheMouse();
        return;
    }
    const int old_but = but;
    int dx = 0, dy = 0, x, y;
    bool taken = false; // by the fVDI driver
    if (motion) {
        x = event.motion.x, y = event.motion.y;
        // After a grab the first motion counts as no movement, yet its absolute position still
        // goes to the fVDI driver.
        if (ignoreMouseMotionEvent)
            ignoreMouseMotionEvent = false;
        else
            dx = event.motion.xrel, dy = event.motion.yrel;
        // Bits 16-30 hold x and bits 0-14 y, with bits 31 and 15 set: 100,50 becomes 0x80648032. A
        // result of 0 means that the driver took the event.
        if (fvdi &&
            fvdi->dispatch(0x80008000u | ((uint32_t)(x & 0x7FFF) << 16) | (uint32_t)(y & 0x7FFF)) == 0)
            taken = true;
    } else {
        x = event.button.x, y = event.button.y;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            but = down ? but | 2 : but & ~2;
            break;
        case SDL_BUTTON_RIGHT:
            but = down ? but | 1 : but & ~1;
            break;
        case SDL_BUTTON_MIDDLE:
            if (bx_options.ikbd.wheel_eiffel) {
                send_key(0x37 | (down ? 0 : 0x80));
            } else if (down) {
                if (bx_options.video.fullscreen) toggle_full_screen();
                releaseTheMouse();
                canGrabMouseAgain = false;
            }
            break;
        case SDL_BUTTON_WHEELUP:
        case SDL_BUTTON_WHEELDOWN: {
            const bool up = event.button.button == SDL_BUTTON_WHEELUP;
            if (down && fvdi && fvdi->dispatch(up ? 0xC00100FFu : 0xC0010001u) == 0) {
                taken = true;
            } else if (bx_options.ikbd.wheel_eiffel) {
                if (down) {
                    // Sent whole on the press; only the last byte tells up from down, and the
                    // release sends nothing.
                    const uint8_t packet[8] = {0xF6, 0x05, 0, 0, 0, 0, 0, (uint8_t)(up ? 0x59 : 0x5A)};
                    for (uint8_t b : packet)
                        send_key(b);
                }
            } else {
                send_key((up ? 0x48 : 0x50) | (down ? 0 : 0x80));
            }
            break;
        }
        default:
            break;
        }
    }
    // The driver gets the whole button state, not the change: left held alone is 0xB0000002.
    if (but != old_but && fvdi && fvdi->dispatch(0xB0000000u | (uint32_t)but) == 0) taken = true;

    const bool windowed = !bx_options.video.fullscreen;
    // A taken event must not reach the keyboard processor as well, or the guest would get it
    // twice. Here the window counts as left only at the corner 0,0.
    if (taken) {
        if (windowed && x == 0 && y == 0) mouseOut = true;
        return;
    }
    if (dx != 0 || dy != 0 || but != old_but) {
        // A larger jump loses its movement on both axes, but the packet still goes out with the
        // buttons: 300,5 becomes 0,0, while 250 passes.
        if (dx < -250 || dx > 250 || dy < -250 || dy > 250) dx = dy = 0;
        if (IKBD *k = getIKBD()) k->SendMouseMotion(dx, dy, but);
    }
    VLKDATA *v = getVLKDATA();
    if (windowed && v && v->isDriverActive() && host && host->video) {
        // Movement against an edge the guest pointer already touches counts as leaving the window:
        // at width 640, dx > 0 with gx 639 sets mouseOut. A jump zeroed above cannot trigger this.
        const int gx = v->getMouseX(), gy = v->getMouseY();
        const int w = host->video->getWidth(), h = host->video->getHeight();
        if ((dx < 0 && gx == 0) || (dy < 0 && gy == 0) || (dx > 0 && gx >= w - 1) || (dy > 0 && gy >= h - 1))
            mouseOut = true;
    }
}

static void joystick_event(const SDL_Event &event) {
    const int which = event.type == SDL_JOYAXISMOTION  ? event.jaxis.which
                      : event.type == SDL_JOYHATMOTION ? event.jhat.which
                                                       : event.jbutton.which;
    const bx_joysticks_options_t &j = bx_options.joysticks;
    const int targets[4] = {j.ikbd0, j.ikbd1, j.joypad_a, j.joypad_b};
    int t = 0;
    // The first slot with this number wins, so a host joystick given to two slots drives only the
    // earlier one. Slots 2 and 3 become pads 0 and 1.
    while (t < 4 && targets[t] != which)
        t++;
    if (t == 4) return;
    if (t < 2) {
        IKBD *k = getIKBD();
        if (!k) return;
        if (event.type == SDL_JOYAXISMOTION)
            k->SendJoystickAxis(t, event.jaxis.axis, event.jaxis.value);
        else if (event.type == SDL_JOYHATMOTION)
            k->SendJoystickHat(t, event.jhat.value);
        else
            k->SendJoystickButton(t, event.jbutton.state == SDL_PRESSED);
    } else {
        JOYPADS *p = getJOYPADS();
        if (!p) return;
        if (event.type == SDL_JOYAXISMOTION)
            p->sendJoystickAxis(t - 2, event.jaxis.axis, event.jaxis.value);
        else if (event.type == SDL_JOYHATMOTION)
            p->sendJoystickHat(t - 2, event.jhat.value);
        else
            p->sendJoystickButton(t - 2, event.jbutton.button, event.jbutton.state == SDL_PRESSED);
    }
}

void check_event() {
    // mouseOut comes from an earlier call, so the events queued behind it were still handled with
    // the grab on.
    if (!bx_options.video.fullscreen && mouseOut) {
        releaseTheMouse();
        mouseOut = false;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            pendingQuit = true;
            break;
        case SDL_VIDEORESIZE:
            if (bx_options.autozoom.fixed_size) {
                bx_options.autozoom.width = event.resize.w;
                bx_options.autozoom.height = event.resize.h;
            }
            if (host && host->video) host->video->resizeWindow(event.resize.w, event.resize.h);
            break;
        case SDL_ACTIVEEVENT:
            // A Super key let go while another window has the keyboard sends us no release.
            if ((event.active.state & SDL_APPINPUTFOCUS) && !event.active.gain) superMods = 0;
            if ((event.active.state & SDL_APPMOUSEFOCUS) && event.active.gain && SDLGui_isClosed() &&
                getVLKDATA() && getVLKDATA()->isDriverActive() && canGrabMouseAgain)
                grabTheMouse();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(event);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            mouse_event(event);
            break;
        case SDL_JOYAXISMOTION:
        case SDL_JOYHATMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            joystick_event(event);
            break;
        case SDL_SYSWMEVENT:
            hostclip_event(event);
            break;
        default:
            break;
        }
    }
    if (pendingQuit) {
        pendingQuit = false;
        Quit680x0();
    }
}
