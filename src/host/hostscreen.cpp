// The minimal host window.
#include "host/hostscreen.h"

#include <SDL.h>
#include <cstdio>

#include "core/ndebug.h"
#include "core/parameters.h"

HostScreen::HostScreen() {}

HostScreen::~HostScreen() {
    // SDL releases the video surface when video shuts down.
    surface = nullptr;
}

void HostScreen::reset() {
    boot_done = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    surface = SDL_SetVideoMode(640, 480, 8, SDL_SWSURFACE | SDL_HWPALETTE);
    if (!surface) ndebug::pdbprintf("Can not set video mode: %s", SDL_GetError());
    SDL_WM_SetCaption("Velkor " VELKOR_VERSION, "Velkor");
}

void HostScreen::refresh() {}

void HostScreen::toggleFullScreen() {
    bx_options.video.fullscreen = !bx_options.video.fullscreen;
}

HostScreenOpenGL::HostScreenOpenGL() {
    const char *lib = bx_options.opengl.library[0] ? bx_options.opengl.library : nullptr;
    if (SDL_GL_LoadLibrary(lib) < 0) {
        fprintf(stderr, "Can not load OpenGL library: using software rendering mode\n");
        bx_options.opengl.enabled = false;
    }
}
