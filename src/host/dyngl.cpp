/*
 * Loads SDL's default OpenGL library, then fills the global table by expanding the shared function
 * list into one lookup per entry.
 */
#include "host/dyngl.h"

#include <SDL.h>
#include <cstdio>

DynGL gl;

bool dyngl_load() {
    if (SDL_GL_LoadLibrary(nullptr) < 0) {
        fprintf(stderr, "Can not load default OpenGL library\n");
        return false;
    }
    fprintf(stderr, "Loaded default OpenGL library\n");
#define DYNGL_LOOKUP(ret, name, params) gl.name = (decltype(gl.name))SDL_GL_GetProcAddress("gl" #name);
    DYNGL_FUNCTIONS(DYNGL_LOOKUP)
#undef DYNGL_LOOKUP
    return true;
}
