// The fVDI driver's drawing per second through the native-feature call, as the guest driver makes it, on
// 640 x 480 surfaces of 16 and 32 bits (SDL's dummy video driver): whole-screen box fills in replace and
// XOR mode, and sloped lines across the screen (640 pixels each); then whole-screen blits at 16 bits: from
// a 16-bit bitmap in guest memory with logic operations 3 and 6, within the surface (a scroll by 10 lines),
// and into a 4-plane bitmap; and whole-screen monochrome expansions at 16 bits in replace and transparent
// mode.
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "guest_bench.h"
#include "host/host.h"
#include "natfeat/nf_base.h"

namespace {

constexpr uint32_t ARGS = 0x10000, PATTERN = 0x11000, MFDB = 0x13000, PLANES_MFDB = 0x13020,
                   MONO_MFDB = 0x13040, BITMAP = 0x100000, PLANES_BITMAP = 0x200000;

uint32_t fvdi = 0;

int32_t vdi(uint32_t fn, std::initializer_list<uint32_t> params) {
    bench_poke_l(ARGS, fvdi + fn);
    uint32_t a = ARGS + 4;
    for (uint32_t p : params) {
        bench_poke_l(a, p);
        a += 4;
    }
    return nf_call(ARGS, true);
}

// Calls of f per second, best of three half-second runs.
template <class F> double rate(F f) {
    using clock = std::chrono::steady_clock;
    double best = 0;
    for (int trial = 0; trial < 3; trial++) {
        uint64_t calls = 0;
        const auto start = clock::now();
        double secs = 0;
        do {
            f(calls++);
            secs = std::chrono::duration<double>(clock::now() - start).count();
        } while (secs < 0.5);
        if (calls / secs > best) best = calls / secs;
    }
    return best;
}

} // namespace

int main() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    bench_guest_block("fvdi_speed");
    preset_cfg();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) {
        fprintf(stderr, "fvdi_speed: SDL: %s\n", SDL_GetError());
        return 1;
    }
    host = new Host();
    bench_poke_l(0, 0x8000);
    bench_poke_l(4, 0x1000);
    m68k_reset();
    regs.s = 1;
    NFCreate();
    // The feature's name for the lookup, then its id.
    memcpy(MEMBaseDiff + 0x12000, "fVDI", 5);
    bench_poke_l(ARGS, 0x12000);
    fvdi = nf_get_id(ARGS);
    for (uint32_t i = 0; i < 16; i += 2)
        bench_poke_l(PATTERN + 2 * i, 0xA5A55A5A);

    printf("%-6s %22s %22s %22s\n", "depth", "replace fills/s", "XOR fills/s", "lines/s");
    for (uint32_t bpp : {16, 32}) {
        vdi(12, {640, 480, bpp});
        const double replace = rate([](uint64_t) {
            vdi(5, {0, 0, 0, 640, 480, PATTERN, 0x1234, 0x5678, 1});
        });
        const double xorFill = rate([](uint64_t) {
            vdi(5, {0, 0, 0, 640, 480, PATTERN, 0x1234, 0x5678, 3});
        });
        const double lines = rate([](uint64_t n) {
            const uint32_t y = (uint32_t)(n % 480);
            vdi(7, {0, 0, y, 639, 479 - y, 0xF0F0, 0x1234, 0x5678, 1, 0});
        });
        printf("%-6u %10.0f (%5.0f Mpx) %10.0f (%5.0f Mpx) %10.0f (%5.0f Mpx)\n", bpp, replace,
               replace * 640 * 480 / 1e6, xorFill, xorFill * 640 * 480 / 1e6, lines, lines * 640 / 1e6);
    }

    // A 640 x 480 bitmap of 16-bit pixels (40 words a plane line), and one of 4 planes.
    for (uint32_t i = 0; i < 640 * 480 * 2; i++)
        MEMBaseDiff[BITMAP + i] = (uint8_t)(i * 2654435761u >> 24);
    auto mfdb = [](uint32_t at, uint32_t data, uint32_t planes) {
        memset(MEMBaseDiff + at, 0, 20);
        bench_poke_l(at, data);
        bench_poke_l(at + 8, 40 << 16);
        bench_poke_l(at + 12, planes << 16);
    };
    mfdb(MFDB, BITMAP, 16);
    mfdb(PLANES_MFDB, PLANES_BITMAP, 4);
    mfdb(MONO_MFDB, BITMAP, 1);
    vdi(12, {640, 480, 16});
    printf("\n16 bits, 640 x 480 blits/s: memory to surface, op 3 %.0f, op 6 %.0f; within the surface %.0f; "
           "surface to 4 planes %.0f\n",
           rate([](uint64_t) {
               vdi(6, {0, MFDB, 0, 0, 0, 0, 0, 640, 480, 3});
           }),
           rate([](uint64_t) {
               vdi(6, {0, MFDB, 0, 0, 0, 0, 0, 640, 480, 6});
           }),
           rate([](uint64_t) {
               vdi(6, {0, 0, 0, 10, 0, 0, 0, 640, 470, 3});
           }),
           rate([](uint64_t) {
               vdi(6, {0, 0, 0, 0, PLANES_MFDB, 0, 0, 640, 480, 3});
           }));
    printf("16 bits, 640 x 480 expansions/s from one plane: replace %.0f, transparent %.0f\n",
           rate([](uint64_t) {
               vdi(4, {0, MONO_MFDB, 0, 0, 0, 0, 0, 640, 480, 1, 0x1234, 0x5678});
           }),
           rate([](uint64_t) {
               vdi(4, {0, MONO_MFDB, 0, 0, 0, 0, 0, 640, 480, 2, 0x1234, 0x5678});
           }));
    NFDestroy();
    delete host;
    SDL_Quit();
    release_guest_memory();
    return 0;
}
