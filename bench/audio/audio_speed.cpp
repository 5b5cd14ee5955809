// The cost of one 1024-frame host buffer (16-bit stereo, 44100 Hz) filled by the sound DMA's callback from
// a repeating guest frame: 8-bit stereo at 12292 Hz and 16-bit stereo at 49170 Hz. The device is SDL's
// dummy one, paused, so only this program calls the mixing.
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "hardware/audiodma.h"
#include "host/hostaudio.h"

namespace {

constexpr uint32_t DMA = 0xFF8900;

double cost_us(AUDIODMA &dma, uint8_t mode) {
    // A one-second frame of noise at 0x100000.
    for (uint32_t i = 0; i < 0x30000; i++)
        MEMBaseDiff[0x100000 + i] = (uint8_t)(i * 2654435761u >> 24);
    const uint32_t start = 0x100000, end = 0x130000;
    dma.handleWrite(DMA + 0x01, 0);
    for (int i = 0; i < 3; i++) {
        dma.handleWrite(DMA + 0x03 + 2 * i, (uint8_t)(start >> (16 - 8 * i)));
        dma.handleWrite(DMA + 0x0F + 2 * i, (uint8_t)(end >> (16 - 8 * i)));
    }
    dma.handleWrite(DMA + 0x21, mode);
    dma.handleWrite(DMA + 0x01, 0x03);
    std::vector<uint8_t> buf(1024 * 4);
    using clock = std::chrono::steady_clock;
    double best = 1e9;
    for (int trial = 0; trial < 5; trial++) {
        int n = 0;
        const auto t0 = clock::now();
        double secs;
        do {
            std::fill(buf.begin(), buf.end(), 0);
            SDL_LockAudio();
            dma.mix(buf.data(), (int)buf.size());
            SDL_UnlockAudio();
            n++;
            secs = std::chrono::duration<double>(clock::now() - t0).count();
        } while (secs < 0.2);
        best = std::min(best, secs / n * 1e6);
    }
    return best;
}

} // namespace

int main() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
    if (!reserve_guest_memory(0)) return 1;
    InitMEM();
    bx_options.audio = {44100, 2, 16, 1024};
    {
        HostAudio audio;
        if (!audio.isOpen()) return 1;
        SDL_PauseAudio(1);
        AUDIODMA dma(DMA, 0x22, &audio);
        const double period_us = 1024 * 1e6 / 44100;
        const double a = cost_us(dma, 0x01), b = cost_us(dma, 0x43);
        printf("8-bit stereo 12292 Hz:  %.1f us per buffer (%.3f %% of its %.0f us)\n", a,
               100 * a / period_us, period_us);
        printf("16-bit stereo 49170 Hz: %.1f us per buffer (%.3f %% of its %.0f us)\n", b,
               100 * b / period_us, period_us);
    }
    release_guest_memory();
    SDL_Quit();
    return 0;
}
