// The audio output feature: dispatch on the CPU thread, the mixing callback on SDL's audio thread.
#include "natfeat/audio.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>

#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "host/host.h"

namespace {

void audio_callback(void *userdata, uint8_t *stream, int len) {
    static_cast<AUDIODriver *>(userdata)->mix(stream, len);
}

bool accepted_format(uint16_t format) {
    switch (format) {
    case AUDIO_U8:
    case AUDIO_S8:
    case AUDIO_U16LSB:
    case AUDIO_U16MSB:
    case AUDIO_S16LSB:
    case AUDIO_S16MSB:
        return true;
    default:
        return false;
    }
}

// True when [address, address + n) lies wholly in ST-RAM or wholly in FastRAM.
bool in_ram(uint32_t address, uint32_t n) {
    const uint64_t end = (uint64_t)address + n;
    return end <= 0xE00000 || (address >= FastRAMBase && end <= (uint64_t)FastRAMBase + FastRAMSize);
}

} // namespace

AUDIODriver::AUDIODriver() : AUDIODriver(host ? &host->audio : nullptr) {}

AUDIODriver::AUDIODriver(HostAudio *audio) : audio(audio) {
    reset();
    if (audio) {
        audio->AddCallback(audio_callback, this);
        callback_added = true;
    }
}

AUDIODriver::~AUDIODriver() {
    if (callback_added) audio->RemoveCallback(audio_callback);
    reset();
}

void AUDIODriver::reset() {
    SDL_LockAudio();
    state = 0;
    buffer = 0;
    consumed = 0;
    volume = SDL_MIX_MAXVOLUME;
    std::vector<uint8_t>().swap(cvt_buffer);
    lock = false;
    SDL_UnlockAudio();
}

int32_t AUDIODriver::dispatch(uint32_t fncode) {
    switch (fncode) {
    case 0:
        return 0x61;
    case 1:
        return open(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2), nf_getparameter(4));
    case 2:
        SDL_LockAudio();
        state = 0;
        SDL_UnlockAudio();
        return 1;
    case 3: {
        const uint32_t pause = nf_getparameter(0);
        SDL_LockAudio();
        state = pause == 0 ? 1 : 2;
        SDL_UnlockAudio();
        return 1;
    }
    case 4:
        return state;
    case 5:
        volume = nf_getparameter(0) & 0xFFFF;
        return 1;
    case 6:
        if (lock) return -129;
        lock = true;
        return 1;
    case 7:
        if (!lock) return -128;
        lock = false;
        return 0;
    case 8:
        return (int32_t)frequency;
    case 9:
        return (int32_t)consumed;
    default:
        return 1;
    }
}

// SDL's converter adds one step to a fixed array of ten per doubling of rate or channels and loops for
// ever on a rate or a channel count of 0, so only what it can build is handed over: the six SDL sample
// formats, mono or stereo, and a rate within a factor of 16 of the device's (nine steps at most).
int32_t AUDIODriver::open(uint32_t rate, uint32_t format_arg, uint32_t channels, uint32_t address) {
    const uint16_t format = (uint16_t)format_arg;
    const SDL_AudioSpec *dev = audio && audio->isOpen() ? &audio->obtained : nullptr;
    const bool buildable = dev && dev->freq > 0 && dev->channels > 0 && accepted_format(format) &&
                           (channels == 1 || channels == 2) && (uint64_t)rate * 16 >= (uint64_t)dev->freq &&
                           (uint64_t)rate <= (uint64_t)dev->freq * 16;
    SDL_LockAudio();
    memset(&cvt, 0, sizeof(cvt));
    const bool built = buildable && SDL_BuildAudioCVT(&cvt, format, (Uint8)channels, (int)rate, dev->format,
                                                      dev->channels, dev->freq) >= 0;
    if (built) {
        buffer = address;
        frequency = rate;
        consumed = 0;
        frame_bytes = channels * ((format & 0xFF) / 8);
        state = 2;
    } else {
        memset(&cvt, 0, sizeof(cvt));
        buffer = 0;
        state = 0;
    }
    SDL_UnlockAudio();
    return built ? (int32_t)format : -1;
}

void AUDIODriver::mix(uint8_t *stream, int len) {
    if (state != 1 || buffer == 0) return;
    uint32_t n = (uint32_t)len;
    if (cvt.needed) {
        // Whole guest frames only, or the next refill would start inside a frame.
        n = (uint32_t)(len / cvt.len_ratio);
        n -= n % frame_bytes;
    }
    consumed = n;
    // The guest buffer is read without the copies' range test, so it must lie in RAM as a whole.
    if (n > 0 && in_ram(buffer, n)) {
        const int vol = (int)volume.load();
        if (cvt.needed) {
            // SDL converts in place in n x len_mult bytes. Its 8-bit stereo-to-four and stereo-to-six
            // channel steps also write as far below the buffer as they fill above it, so the conversion
            // runs in the upper half of one twice that size.
            const size_t need = (size_t)n * (size_t)cvt.len_mult;
            if (cvt_buffer.size() < 2 * need) cvt_buffer.resize(2 * need);
            cvt.buf = cvt_buffer.data() + cvt_buffer.size() / 2;
            memcpy(cvt.buf, MEMBaseDiff + buffer, n);
            cvt.len = (int)n;
            SDL_ConvertAudio(&cvt);
            SDL_MixAudio(stream, cvt.buf, (Uint32)std::min(cvt.len_cvt, len), vol);
        } else {
            SDL_MixAudio(stream, MEMBaseDiff + buffer, (Uint32)len, vol);
        }
    }
    TriggerInt5();
}
