#include "hardware/input.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

#include "core/debugger.h"
#include "core/main.h"
#include "core/parameters.h"
#include "cpu/newcpu.h"
#include "gui-sdl/sdlgui.h"

// Modifiers that take part in a hotkey: shifts, controls, alts, metas and mode.
static constexpr uint32_t HOTKEY_MODS = 0x4FC3;

static bool grabbedMouse = false;
static bool pendingQuit = false;
// Super keys held: SDL on X11 reports them as keys but sets no modifier for them.
static uint32_t superMods = 0;

void InputInit() {
    pendingQuit = false;
    superMods = 0;
    if (bx_options.startup.grab_mouse) grabMouse(true);
    static char three_buttons[] = "SDL_HAS3BUTTONMOUSE=1";
    putenv(three_buttons);
}

void InputExit() {
    grabMouse(false);
    SDL_ShowCursor(SDL_ENABLE);
}

// The guest keyboard has no Caps Lock state to bring in step yet.
void InputReset() {}

bool grabMouse(bool grab) {
    const bool was = grabbedMouse;
    if (grab && !grabbedMouse) {
        SDL_WM_GrabInput(SDL_GRAB_ON);
        SDL_ShowCursor(SDL_DISABLE);
        grabbedMouse = true;
    } else if (!grab && grabbedMouse) {
        SDL_WM_GrabInput(SDL_GRAB_OFF);
        SDL_ShowCursor(SDL_ENABLE);
        grabbedMouse = false;
    }
    if (grabbedMouse) {
        char caption[128];
        snprintf(caption, sizeof(caption), "press [%s] or middle mouse button to release input grab",
                 SDL_GetKeyName(bx_options.hotkey_keys.ungrab.sym));
        SDL_WM_SetCaption(caption, "Velkor");
    } else {
        SDL_WM_SetCaption("Velkor: no input grab", "Velkor");
    }
    return was;
}

uint32_t input_modifiers(const SDL_KeyboardEvent &key) {
    uint32_t mods = key.keysym.mod;
    if (!(mods & HOTKEY_MODS)) mods = SDL_GetModState();
    return mods | superMods;
}

static bool hotkey_matches(const SDL_keysym &hotkey, const SDL_KeyboardEvent &key, uint32_t mods) {
    return (hotkey.sym == 0 || hotkey.sym == key.keysym.sym) && (mods & HOTKEY_MODS) == hotkey.mod;
}

static void key_event(const SDL_KeyboardEvent &key) {
    const bool down = key.type == SDL_KEYDOWN;
    if (key.keysym.sym == SDLK_LSUPER || key.keysym.sym == SDLK_RSUPER) {
        const uint32_t bit = key.keysym.sym == SDLK_LSUPER ? KMOD_LMETA : KMOD_RMETA;
        superMods = down ? (superMods | bit) : (superMods & ~bit);
        return;
    }
    if (!down) return;
    const uint32_t mods = input_modifiers(key);
    const bx_hotkeys_t &hk = bx_options.hotkey_keys;
    if (hotkey_matches(hk.quit, key, mods))
        pendingQuit = true;
    else if (hotkey_matches(hk.reboot, key, mods))
        RestartAll();
    else if (hotkey_matches(hk.setup, key, mods))
        open_GUI();
    else if (hotkey_matches(hk.debug, key, mods)) {
        grabMouse(false);
        activate_debugger();
    } else if (hotkey_matches(hk.ungrab, key, mods))
        grabMouse(false);
    // Screenshot and Fullscreen belong to the host screen, which draws nothing yet.
}

void check_event() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            pendingQuit = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(event.key);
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

void open_GUI() {
    if (!isGuiAvailable || !SDLGui_isClosed()) return;
    SDL_ShowCursor(SDL_ENABLE);
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    SDLGui_Open();
}

void close_GUI() {
    if (!isGuiAvailable) return;
    SDLGui_Close();
    if (grabbedMouse) SDL_WM_GrabInput(SDL_GRAB_ON);
}
