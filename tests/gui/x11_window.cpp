// The X window of SDL's video surface, apart from the tests: the X headers' macros clash with GoogleTest's.
#include <SDL.h>
#include <SDL_syswm.h>

unsigned long sdl_x11_window() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}
