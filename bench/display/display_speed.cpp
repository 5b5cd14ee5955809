// Milliseconds per drawn refresh of a 640x480 VIDEL picture at 16 bits, 8 planes and 4 planes: every cell
// checksummed, converted (the host screen forces the whole picture at each drawn refresh) and blitted
// into the window, on SDL's dummy video driver. Also the VIDEL part alone, and a plain C loop that
// byte-swaps the 16-bit frame, for scale.
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "guest_bench.h"
#include "hardware/videl.h"
#include "host/host.h"

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class F> double best_ms(int rounds, F f) {
    double best = 1e30;
    for (int t = 0; t < 5; t++) {
        const double t0 = now_ms();
        for (int i = 0; i < rounds; i++)
            f();
        best = std::min(best, (now_ms() - t0) / rounds);
    }
    return best;
}

void set_mode(VidelZoom *v, int bpp) {
    const uint32_t base = 0x100000;
    v->handleWrite(VIDEL::VIDEO_BASE_HI, base >> 16);
    v->handleWrite(VIDEL::VIDEO_BASE_MID, (base >> 8) & 0xFF);
    v->handleWrite(VIDEL::VIDEO_BASE_LO, 0);
    v->handleWriteW(VIDEL::LINE_WIDTH, (uint16_t)(640 * bpp / 16));
    v->handleWriteW(VIDEL::FALCON_SHIFT, bpp == 16 ? 0x100 : bpp == 8 ? 0x010 : 0);
    v->handleWrite(VIDEL::ST_SHIFT, 0);
    v->handleWriteW(VIDEL::VDB, 0x3F);
    v->handleWriteW(VIDEL::VDE, 0x3FF);
    v->handleWriteW(VIDEL::VCO, 0x0008);
    for (uint32_t i = 0; i < 640 * 480 * 2; i++)
        MEMBaseDiff[base + i] = (uint8_t)(i * 2654435761u >> 24);
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 200;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    bench_guest_block("display_speed");
    preset_cfg();
    bx_options.video.videl_refresh = 1;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) {
        fprintf(stderr, "display_speed: SDL: %s\n", SDL_GetError());
        return 1;
    }
    host = new Host();
    videl = new VidelZoom(0xFF8200, 0xC4);

    // The plain C loop: byte-swap 640x480 16-bit words into a buffer.
    static uint16_t out[640 * 480];
    const double plain = best_ms(rounds, [] {
        const uint8_t *src = MEMBaseDiff + 0x100000;
        for (int i = 0; i < 640 * 480; i++)
            out[i] = (uint16_t)(src[2 * i] << 8 | src[2 * i + 1]);
        __asm__ volatile("" : : "r"(out) : "memory");
    });
    printf("plain C byte swap of a 640x480x16 frame: %.3f ms\n", plain);

    printf("%-10s %14s %14s\n", "depth", "VIDEL ms", "refresh ms");
    for (int bpp : {16, 8, 4}) {
        set_mode(videl, bpp);
        host->video->bootDone();
        for (int i = 0; i < 4; i++)
            host->video->refresh(); // to the VIDEL state, window sized
        const double conv = best_ms(rounds, [] {
            videl->forceRefresh();
            videl->getSurface()->clearDirtyRects();
        });
        const double full = best_ms(rounds, [] { host->video->refresh(); });
        printf("%-10s %14.3f %14.3f\n",
               bpp == 16  ? "16 bits"
               : bpp == 8 ? "8 planes"
                          : "4 planes",
               conv, full);
    }
    delete videl;
    videl = nullptr;
    delete host;
    host = nullptr;
    SDL_Quit();
    return 0;
}
