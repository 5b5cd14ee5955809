// Milliseconds per frame of the OpenGL screen for a 640x480 surface at 8 and 16 bits: every cell marked
// dirty and uploaded (what the forced VIDEL redraw makes at every drawn refresh),
// then the window cleared, the quad drawn and the buffers swapped. glFinish ends each measured part, so
// the rasteriser's work is counted in.
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/parameters.h"
#include "host/host.h"

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 200;
    preset_cfg();
    bx_options.opengl.enabled = true;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) {
        fprintf(stderr, "opengl_speed: SDL: %s\n", SDL_GetError());
        return 1;
    }
    host = new Host();
    if (!bx_options.opengl.enabled) {
        fprintf(stderr, "opengl_speed: no OpenGL (run it under xvfb-run -a -s \"-screen 0 1024x768x24\")\n");
        return 1;
    }
    auto finish = (void(APIENTRY *)(void))SDL_GL_GetProcAddress("glFinish");
    HostScreen *screen = host->video;
    screen->setVideoMode(640, 480, 0);
    printf("%-8s %12s %12s\n", "depth", "upload ms", "draw ms");
    for (int bpp : {8, 16}) {
        HostSurface *s = screen->createSurface(640, 480, bpp);
        SDL_Surface *sdl = s->getSdlSurface();
        for (int i = 0; i < sdl->pitch * sdl->h; i++)
            ((uint8_t *)sdl->pixels)[i] = (uint8_t)(i * 2654435761u >> 24);
        double upload = 1e30, draw = 1e30;
        for (int t = 0; t < 5; t++) {
            double up = 0, dr = 0;
            for (int i = 0; i < rounds; i++) {
                const double t0 = now_ms();
                s->setDirtyRect(0, 0, 640, 480);
                s->update();
                finish();
                const double t1 = now_ms();
                screen->initScreen();
                screen->clearScreen();
                screen->drawSurfaceToScreen(s);
                screen->refreshScreen();
                finish();
                const double t2 = now_ms();
                up += t1 - t0;
                dr += t2 - t1;
            }
            upload = std::min(upload, up / rounds);
            draw = std::min(draw, dr / rounds);
        }
        printf("%-8s %12.3f %12.3f\n", bpp == 8 ? "8 bits" : "16 bits", upload, draw);
        screen->destroySurface(s);
    }
    delete host;
    host = nullptr;
    SDL_Quit();
    return 0;
}
