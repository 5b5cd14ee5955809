// The sound DMA's callback on SDL's audio thread against register writes on the CPU thread: frame, mode,
// control and prescaler writes, counter reads and interrupt acknowledges while frames play and repeat,
// then the device's destruction while the audio thread runs.
#include <chrono>
#include <thread>

#include "core/parameters.h"
#include "hardware/audiodma.h"
#include "hardware/crossbar.h"
#include "hardware/mfp.h"
#include "host/hostaudio.h"
#include "support/cpu_fixture.h"
#include <SDL.h>

namespace {

TEST(SoundDmaThreads, RegisterWritesWhileTheCallbackPlays) {
    guest_memory_setup();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    }
    SDL_CloseAudio();
    bx_options.audio = {44100, 2, 16, 256};
    MFP *saved_mfp = mfp;
    CROSSBAR *saved_crossbar = crossbar;
    AUDIODMA *saved_dma = audiodma;
    mfp = new MFP(0xFFFA00, 0x30);
    mfp->handleWrite(0xFFFA07, 0xA0);
    mfp->handleWrite(0xFFFA13, 0xA0);
    mfp->handleWrite(0xFFFA17, 0x40);
    crossbar = new CROSSBAR(0xFF8930, 0x14);
    {
        HostAudio audio;
        ASSERT_TRUE(audio.isOpen());
        audiodma = new AUDIODMA(0xFF8900, 0x22, &audio);
        for (uint32_t i = 0; i < 0x4000; i++)
            MEMBaseDiff[0x10000 + i] = (uint8_t)(i * 7);
        auto w = [](uint32_t off, uint8_t v) { audiodma->handleWrite(0xFF8900 + off, v); };
        auto frame = [&](uint32_t start, uint32_t end) {
            for (int i = 0; i < 3; i++) {
                w(0x03 + 2 * i, (uint8_t)(start >> (16 - 8 * i)));
                w(0x0F + 2 * i, (uint8_t)(end >> (16 - 8 * i)));
            }
        };
        frame(0x10000, 0x10400);
        w(0x21, 0x43);
        w(0x00, 0x04);
        w(0x01, 0x03);

        int interrupts = 0;
        uint32_t sum = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        testing::internal::CaptureStderr();
        for (int n = 0; std::chrono::steady_clock::now() < until; n++) {
            frame(0x10000 + 0x100 * (n % 8), 0x10800 + 0x200 * (n % 16));
            w(0x21, (uint8_t)(0x40 | (n % 4) | (n & 0x80)));
            crossbar->handleWrite(0xFF8935, (uint8_t)(n % 3));
            if (n % 50 == 0) w(0x01, 0x00);
            if (n % 50 == 1) w(0x01, n % 100 == 1 ? 0x01 : 0x03);
            sum += audiodma->handleRead(0xFF8909) + audiodma->handleRead(0xFF890D) +
                   audiodma->handleRead(0xFF8901);
            if (mfp->doInterrupt()) interrupts++;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        testing::internal::GetCapturedStderr();
        EXPECT_GT(interrupts, 0) << "the callback ran and raised frame-end interrupts (" << sum << ")";
        delete audiodma;
        audiodma = nullptr;
    }
    delete crossbar;
    delete mfp;
    mfp = saved_mfp, crossbar = saved_crossbar, audiodma = saved_dma;
}

} // namespace
