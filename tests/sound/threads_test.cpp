// The sound DMA's callback on SDL's audio thread against register writes on the CPU thread: frame, mode,
// control and prescaler writes, counter reads and interrupt acknowledges while frames play and repeat,
// then the device's destruction while the audio thread runs; the counter while repeating frames reload.
#include <atomic>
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

// The counter shows the frame start plus half of the frame latched last. The audio thread latches start and
// end one after the other at every reload; a counter read in between must not pair the end of one frame
// with the start of the next.
TEST(SoundDmaThreads, CounterWhileFramesReload) {
    guest_memory_setup();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    }
    SDL_CloseAudio();
    bx_options.audio = {44100, 2, 16, 256};
    CROSSBAR *saved_crossbar = crossbar;
    AUDIODMA *saved_dma = audiodma;
    crossbar = new CROSSBAR(0xFF8930, 0x14);
    {
        HostAudio audio;
        ASSERT_TRUE(audio.isOpen());
        SDL_PauseAudio(1); // only the thread below mixes
        audiodma = new AUDIODMA(0xFF8900, 0x22, &audio);
        auto w = [](uint32_t off, uint8_t v) { audiodma->handleWrite(0xFF8900 + off, v); };
        // 16-bit stereo at 44100 Hz; frames of one sample (0x20000-0x20004) and two (0x20010-0x20018).
        crossbar->handleWrite(0xFF8931, 0x02);
        w(0x21, 0x40);
        crossbar->handleWrite(0xFF8935, 1);
        w(0x03, 0x02), w(0x05, 0x00), w(0x07, 0x00);
        w(0x0F, 0x02), w(0x11, 0x00), w(0x13, 0x04);
        w(0x01, 0x03);

        std::atomic<bool> stop{false};
        std::thread mixer([&] {
            std::vector<uint8_t> buf(64 * 4);
            while (!stop) {
                SDL_LockAudio();
                audiodma->mix(buf.data(), (int)buf.size());
                SDL_UnlockAudio();
            }
        });
        // Between the two frames the registers pass only through 0x20000-0x20018, so every latched frame
        // is 4, 8 or 24 bytes long: the counter's low byte is the start's plus 2, 4 or 12.
        int bad = 0, reads = 0;
        bool stopped = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until && bad == 0 && !stopped) {
            for (int to_long = 0; to_long < 2; to_long++) {
                if (to_long) {
                    w(0x13, 0x18), w(0x07, 0x10);
                } else {
                    w(0x07, 0x00), w(0x13, 0x04);
                }
                const uint8_t start = audiodma->handleRead(0xFF8907);
                // A frame latched half from one register state and half from the next could be
                // inverted, which stops replay.
                stopped = audiodma->handleRead(0xFF8901) != 0x03;
                for (int i = 0; i < 50 && !stopped; i++, reads++) {
                    const uint8_t half = (uint8_t)(audiodma->handleRead(0xFF890D) - start);
                    if (half != 2 && half != 4 && half != 12) bad++;
                }
            }
        }
        stop = true;
        mixer.join();
        EXPECT_FALSE(stopped) << "replay latched a frame the registers never held";
        EXPECT_EQ(bad, 0) << "of " << reads << " counter reads";
        delete audiodma;
        audiodma = nullptr;
    }
    delete crossbar;
    crossbar = saved_crossbar, audiodma = saved_dma;
}

} // namespace
