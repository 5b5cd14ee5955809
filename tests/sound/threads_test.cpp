// The sound DMA's callback on SDL's audio thread against register writes on the CPU thread: frame, mode,
// control and prescaler writes, counter reads and interrupt acknowledges while frames play and repeat,
// then the device's destruction while the audio thread runs; the counter while repeating frames reload.
#include <atomic>
#include <chrono>
#include <thread>

#include "sound_dma_fixture.h"

namespace {

class SoundDmaThreads : public SoundDmaTest {};

TEST_F(SoundDmaThreads, RegisterWritesWhileTheCallbackPlays) {
    make(true, 256);
    SDL_PauseAudio(0); // SDL's audio thread mixes
    for (uint32_t i = 0; i < 0x4000; i++)
        MEMBaseDiff[0x10000 + i] = (uint8_t)(i * 7);
    frame(0x10000, 0x10400);
    w(0x21, 0x43);
    w(0x00, 0x04);
    w(0x01, 0x03);

    int interrupts = 0;
    uint32_t sum = 0;
    // At least 400 ms of writes; on a loaded machine they go on (up to 20 s) until the audio thread has
    // run and raised an interrupt.
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(400), latest = start + std::chrono::seconds(20);
    testing::internal::CaptureStderr();
    for (int n = 0;; n++) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= latest || (now >= until && interrupts > 0)) break;
        frame(0x10000 + 0x100 * (n % 8), 0x10800 + 0x200 * (n % 16));
        w(0x21, (uint8_t)(0x40 | (n % 4) | (n & 0x80)));
        crossbar->handleWrite(XBAR + 0x05, (uint8_t)(n % 3));
        if (n % 50 == 0) w(0x01, 0x00);
        if (n % 50 == 1) w(0x01, n % 100 == 1 ? 0x01 : 0x03);
        sum += r(0x09) + r(0x0D) + r(0x01);
        if (mfp->doInterrupt()) interrupts++;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(interrupts, 0) << "the callback ran and raised frame-end interrupts (" << sum << ")";
    delete audiodma; // while the audio thread runs
    audiodma = nullptr;
}

// The counter shows the frame start plus half of the frame latched last. The audio thread latches start and
// end one after the other at every reload; a counter read in between must not pair the end of one frame
// with the start of the next, nor a reload the registers of one state with those of the next.
TEST_F(SoundDmaThreads, CounterWhileFramesReload) {
    make(true, 256); // paused: only the thread below mixes
    mode_44100();
    // Frames of one sample (0x20000-0x20004) and of two (0x20010-0x20018).
    frame(0x20000, 0x20004);
    w(0x01, 0x03);

    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        while (!stop)
            callback(64);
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
            const uint8_t start = r(0x07);
            // A frame latched half from one register state and half from the next could be inverted,
            // which stops replay.
            stopped = r(0x01) != 0x03;
            for (int i = 0; i < 50 && !stopped; i++, reads++) {
                const uint8_t half = (uint8_t)(r(0x0D) - start);
                if (half != 2 && half != 4 && half != 12) bad++;
            }
        }
    }
    stop = true;
    mixer.join();
    EXPECT_FALSE(stopped) << "replay latched a frame the registers never held";
    EXPECT_EQ(bad, 0) << "of " << reads << " counter reads";
}

} // namespace
