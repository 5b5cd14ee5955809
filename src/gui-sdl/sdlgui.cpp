#include "gui-sdl/sdlgui.h"

// The dialogs are not built yet: the GUI initialises, but opening it shows nothing and leaves it closed.
static bool initialised = false;

bool SDLGui_Init() {
    initialised = true;
    return true;
}

void SDLGui_UnInit() {
    initialised = false;
}
void SDLGui_Open() {}
void SDLGui_Close() {}
int SDLGui_DoEvent(const SDL_Event &) {
    return 0;
}
bool SDLGui_isClosed() {
    return true;
}
HostSurface *SDLGui_getSurface() {
    return nullptr;
}
void SDLGui_setGuiPos(int, int) {}
