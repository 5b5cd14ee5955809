// The sound DMA, crossbar and MFP of a test, with or without SDL's dummy audio device, and helpers that
// program them through their byte handlers and drive the mixing callback.
#pragma once

#include "core/parameters.h"
#include "hardware/audiodma.h"
#include "hardware/crossbar.h"
#include "hardware/mfp.h"
#include "host/hostaudio.h"
#include "sound_fixture.h"
#include "support/cpu_fixture.h"

constexpr uint32_t DMA = 0xFF8900, XBAR = 0xFF8930;

class SoundDmaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        guest_memory_setup();
        saved_mfp = mfp, saved_crossbar = crossbar, saved_dma = audiodma;
        mfp = new MFP(0xFFFA00, 0x30);
        crossbar = new CROSSBAR(XBAR, 0x14);
        // Channels 13 and 15 enabled and unmasked; vector base 0x40, automatic end of interrupt.
        mfp->handleWrite(0xFFFA07, 0xA0);
        mfp->handleWrite(0xFFFA13, 0xA0);
        mfp->handleWrite(0xFFFA17, 0x40);
    }
    void TearDown() override {
        delete audiodma;
        delete crossbar;
        delete mfp;
        delete host_audio;
        mfp = saved_mfp, crossbar = saved_crossbar, audiodma = saved_dma;
    }
    // A sound DMA without a host device, or with SDL's dummy device open in 16-bit stereo at 44100 Hz with
    // buffers of `samples` and paused, so that only the test calls the mixing.
    void make(bool with_host, int samples = 1024) {
        if (with_host) {
            close_host();
            bx_options.audio = {44100, 2, 16, samples};
            host_audio = new HostAudio();
            ASSERT_TRUE(host_audio->isOpen());
            SDL_PauseAudio(1);
        }
        audiodma = new AUDIODMA(DMA, 0x22, host_audio);
    }
    void w(uint32_t off, uint8_t v) { audiodma->handleWrite(DMA + off, v); }
    uint8_t r(uint32_t off) { return audiodma->handleRead(DMA + off); }
    void frame(uint32_t start, uint32_t end) {
        for (int i = 0; i < 3; i++) {
            w(0x03 + 2 * i, (uint8_t)(start >> (16 - 8 * i)));
            w(0x0F + 2 * i, (uint8_t)(end >> (16 - 8 * i)));
        }
    }
    uint32_t counter() { return (uint32_t)(r(0x09) << 16 | r(0x0B) << 8 | r(0x0D)); }
    // 16-bit stereo at 44100 Hz: the crossbar's 22579200 Hz clock with prescaler 1 matches the host.
    void mode_44100() {
        crossbar->handleWrite(XBAR + 0x01, 0x02);
        w(0x21, 0x40);
        crossbar->handleWrite(XBAR + 0x05, 1);
    }
    // 16-bit stereo frames of value (first + i, -(first + i)) at addr.
    void samples(uint32_t addr, int frames, int first) {
        for (int i = 0; i < frames; i++) {
            do_put_mem_word(MEMBaseDiff + addr + 4 * i, (uint16_t)(first + i));
            do_put_mem_word(MEMBaseDiff + addr + 4 * i + 2, (uint16_t) - (first + i));
        }
    }
    std::vector<int16_t> callback(int frames, uint8_t fill = 0) {
        std::vector<uint8_t> buf(4 * frames, fill);
        SDL_LockAudio();
        audiodma->mix(buf.data(), (int)buf.size());
        SDL_UnlockAudio();
        return values16(buf, buf.size());
    }
    // The MFP channels delivered since the last call.
    std::vector<int> interrupts() {
        std::vector<int> got;
        testing::internal::CaptureStderr();
        while (int v = mfp->doInterrupt())
            got.push_back(v - 0x40);
        testing::internal::GetCapturedStderr();
        return got;
    }

    HostAudio *host_audio = nullptr;
    MFP *saved_mfp;
    CROSSBAR *saved_crossbar;
    AUDIODMA *saved_dma;
};
