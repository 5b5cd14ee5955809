// The audio output feature on SDL's dummy device (paused: only the target calls the mixing). Input: byte 0
// the host format (bit 0 8 or 16 bits, bits 1-2 one of 1, 2, 4 or 6 channels, bits 3-5 the rate), then
// records of nine bytes: an operation byte and its arguments. Operations: open (rate long, format word,
// channels byte, a byte choosing the buffer: inside ST-RAM or FastRAM, or reaching past their ends),
// play or pause, close, volume, a callback of a number of host frames, the guest's RESET. An open must
// answer -1 exactly when its format, channels or rate is not one SDL's converter can take; a callback
// while playing raises level 5 and takes whole guest frames, at most 64 times the host length (16-bit
// stereo at 16 times the rate into 8-bit mono); one while closed or paused changes nothing.
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "host/hostaudio.h"
#include "natfeat/audio.h"
#include "natfeat/nf_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr uint32_t ARGS = 0x10000, AUDIO_ID = 8u << 20;
    static HostAudio *audio = nullptr;
    static int device = -1;
    static bool ready = false;
    if (!ready) {
        ready = true;
        fuzz::guest_memory(1);
        init_m68k();
        m68k_reset();
        regs.s = 1;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) abort();
        NFCreate();
    }
    if (size < 1) return 0;
    if (data[0] % 64 != device) {
        delete nf_objects[7];
        nf_objects[7] = nullptr;
        delete audio;
        static const int channels[4] = {1, 2, 4, 6};
        static const int rates[8] = {8000, 11025, 22050, 32000, 44100, 48000, 96000, 22000};
        device = data[0] % 64;
        bx_options.audio = {rates[device >> 3], channels[(device >> 1) & 3], device & 1 ? 8 : 16, 512};
        audio = new HostAudio();
        if (!audio->isOpen()) abort();
        SDL_PauseAudio(1);
        nf_objects[7] = new AUDIODriver(audio);
    }
    nf_objects[7]->reset();
    SPCFLAGS_CLEAR(SPC_INT5);
    const SDL_AudioSpec &dev = audio->obtained;
    const int host_frame = dev.channels * (dev.format & 0xFF) / 8;

    const auto call = [](uint32_t sub, std::initializer_list<uint32_t> params) {
        return fuzz::nf_call_with(ARGS, AUDIO_ID + sub, params);
    };
    static const uint32_t buffers[] = {0x20000,   0xE00000 - 0x1000,  0xE00000 - 0x10,
                                       0x1000000, 0x1100000 - 0x1000, 0x1100000 - 0x10,
                                       0xF00000,  0xFFFFFF00};
    uint32_t guest_frame = 1, consumed = 0;
    bool opened = false, playing = false; // what the feature's state must be
    std::vector<uint8_t> stream;
    for (size_t at = 1; at + 9 <= size; at += 9) {
        const uint8_t *r = data + at + 1;
        switch (data[at] % 6) {
        case 0: {
            const uint32_t rate = do_get_mem_long(r), format = (uint32_t)(r[4] << 8 | r[5]), channels = r[6];
            const bool ok = (format == AUDIO_U8 || format == AUDIO_S8 || format == AUDIO_U16LSB ||
                             format == AUDIO_U16MSB || format == AUDIO_S16LSB || format == AUDIO_S16MSB) &&
                            (channels == 1 || channels == 2) && (uint64_t)rate * 16 >= (uint64_t)dev.freq &&
                            rate <= (uint64_t)dev.freq * 16;
            const int32_t answer = call(1, {rate, format, channels, 0, buffers[r[7] % 8]});
            if (answer != (ok ? (int32_t)format : -1)) abort();
            if (ok) guest_frame = channels * (format & 0xFF) / 8, consumed = 0;
            opened = ok, playing = false;
            break;
        }
        case 1:
            call(3, {(uint32_t)(r[0] & 1)});
            playing = opened && (r[0] & 1) == 0;
            break;
        case 2:
            call(2, {});
            playing = false;
            break;
        case 3:
            call(5, {(uint32_t)(r[0] << 8 | r[1])});
            break;
        case 4: {
            const int len = (1 + (r[0] << 8 | r[1]) % 2048) * host_frame;
            stream.assign((size_t)len, dev.silence);
            SDL_LockAudio();
            UpdateAudio(nullptr, stream.data(), len);
            SDL_UnlockAudio();
            const bool raised =
                __atomic_fetch_and(&regs.spcflags, ~(uint32_t)SPC_INT5, __ATOMIC_ACQ_REL) & SPC_INT5;
            const uint32_t now = (uint32_t)call(9, {});
            if (raised != playing) abort();
            if (playing ? now % guest_frame != 0 || now > (uint32_t)len * 64 : now != consumed) abort();
            consumed = now;
            break;
        }
        default:
            NFReset();
            opened = playing = false, consumed = 0;
            break;
        }
    }
    return 0;
}
