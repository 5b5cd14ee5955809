// The sound DMA: registers, play state, mode and the host audio callback.
#include "hardware/audiodma.h"

#include <SDL.h>
#include <cstring>

#include "cpu/memory.h"
#include "hardware/audioconv.h"
#include "hardware/crossbar.h"
#include "hardware/mfp.h"
#include "host/host.h"

const int AUDIODMA::rates[4] = {6146, 12292, 24585, 49170};
std::atomic<bool> AUDIODMA::playing{false};
std::atomic<uint32_t> AUDIODMA::start_replay{0}, AUDIODMA::current_replay{0}, AUDIODMA::end_replay{0};
AudioConv *AUDIODMA::audioConv = nullptr;

static void audio_callback(void *userdata, uint8_t *stream, int len) {
    static_cast<AUDIODMA *>(userdata)->mix(stream, len);
}

AUDIODMA::AUDIODMA(uint32_t base, uint32_t size) : AUDIODMA(base, size, host ? &host->audio : nullptr) {}

AUDIODMA::AUDIODMA(uint32_t base, uint32_t size, HostAudio *audio) : BASE_IO(base, size), audio(audio) {
    SDL_LockAudio();
    audioConv = new AudioConv();
    SDL_UnlockAudio();
    reset();
    if (audio) {
        audio->AddCallback(audio_callback, this);
        callback_added = true;
    }
}

AUDIODMA::~AUDIODMA() {
    stopCallback();
    SDL_LockAudio();
    delete audioConv;
    audioConv = nullptr;
    SDL_UnlockAudio();
    reset();
}

void AUDIODMA::stopCallback() {
    if (callback_added) audio->RemoveCallback(audio_callback);
    callback_added = false;
}

void AUDIODMA::reset() {
    SDL_LockAudio();
    counter = 0;
    mode = 0;
    control = 0;
    int_control = 0;
    frame_start = 0;
    frame_end = 0;
    playing = false;
    start_replay = current_replay = end_replay = 0;
    SDL_UnlockAudio();
}

// The frame latches when play starts.
void AUDIODMA::play_state_update() {
    if ((control & 1) && !playing) {
        start_replay = current_replay = frame_start.load();
        end_replay = frame_end.load();
        playing = true;
    } else if (!(control & 1) && playing) {
        playing = false;
    }
}

// While playing the counter shows the frame's middle, not the true position. Under the audio lock: a
// reload latches start and end one after the other.
uint32_t AUDIODMA::counter_value() {
    SDL_LockAudio();
    counter = (int)frame_start.load();
    // Signed: an inverted frame's middle lies below its start.
    if (playing) counter += ((int)end_replay.load() - (int)start_replay.load()) / 2;
    SDL_UnlockAudio();
    return (uint32_t)counter;
}

// A 24-bit address sits in the odd bytes up to `low`, its bits 7-0: the shift of the byte at `offset`.
static int address_shift(uint32_t offset, uint32_t low) {
    return 8 * (int)((low - offset) / 2);
}

uint8_t AUDIODMA::handleRead(uint32_t address) {
    const uint32_t offset = address - base;
    switch (offset) {
    case 0x00:
        return int_control;
    case 0x01:
        return control;
    case 0x03:
    case 0x05:
    case 0x07:
        return (uint8_t)(frame_start >> address_shift(offset, 0x07));
    case 0x09:
    case 0x0B:
    case 0x0D:
        return (uint8_t)(counter_value() >> address_shift(offset, 0x0D));
    case 0x0F:
    case 0x11:
    case 0x13:
        return (uint8_t)(frame_end >> address_shift(offset, 0x13));
    case 0x20:
    case 0x21:
        return word_byte(mode, offset);
    }
    return 0;
}

// Byte `shift` / 8 of a 24-bit frame address, unless the record registers are selected. Under the audio
// lock, so that a reload latches the frame as the guest's writes left it, never half of one state and
// half of the next.
void AUDIODMA::set_address_byte(std::atomic<uint32_t> &field, int shift, uint8_t value) {
    SDL_LockAudio();
    if (!(control & 0x80)) field = (field & ~(0xFFu << shift)) | (uint32_t)value << shift;
    SDL_UnlockAudio();
}

void AUDIODMA::handleWrite(uint32_t address, uint8_t value) {
    const uint32_t offset = address - base;
    switch (offset) {
    case 0x00:
    case 0x01:
        SDL_LockAudio();
        (offset ? control : int_control) = value;
        play_state_update();
        SDL_UnlockAudio();
        break;
    case 0x03:
    case 0x05:
    case 0x07:
        set_address_byte(frame_start, address_shift(offset, 0x07), value);
        break;
    case 0x0F:
    case 0x11:
    case 0x13:
        set_address_byte(frame_end, address_shift(offset, 0x13), value);
        break;
    case 0x20:
    case 0x21:
        mode = word_with_byte(mode, offset, value);
        updateMode();
        break;
    }
}

void AUDIODMA::updateMode() {
    SDL_LockAudio();
    Conversion c;
    switch ((mode >> 6) & 3) {
    case 0:
        c.format = AUDIO_S8;
        c.channels = 2;
        break;
    case 2:
        c.format = AUDIO_S8;
        c.channels = 1;
        break;
    default:
        c.format = AUDIO_S16MSB;
        c.channels = 2;
        break;
    }
    const int frame = (c.format & 0xFF) / 8 * c.channels;
    c.offset = ((mode >> 12) & 3) * frame;
    c.step = (((mode >> 8) & 3) + 1) * frame;
    CROSSBAR *crossbar = getCROSSBAR();
    const int prescaler = crossbar ? crossbar->getIntPrediv() : 0;
    c.rate = prescaler ? crossbar->getIntFreq() / (256 * (prescaler + 1)) : rates[mode & 3];
    conversion = c;
    SDL_AudioSpec none{};
    const SDL_AudioSpec &host_spec = audio ? audio->obtained : none;
    audioConv->setConversion(c.format, c.channels, c.rate, c.offset, c.step, host_spec.format,
                             host_spec.channels, host_spec.freq);
    SDL_UnlockAudio();
}

// Fills the host buffer from the frame; always ends: a frame that passes wholly inside this callback
// without mixing a byte (empty, inverted, rates 0) leaves the rest of the buffer silent, and an empty or
// inverted one also stops replay.
void AUDIODMA::mix(uint8_t *stream, int len) {
    if (start_replay == 0 || !playing || end_replay == 0) return;
    bool interrupt = false, whole = false;
    int64_t frame_mixed = 0;
    int pos = 0;
    while (pos < len) {
        uint32_t cur = current_replay;
        const uint32_t end = end_replay;
        bool stalled = false;
        while (cur < end && pos < len) {
            int src_len = (int)(end - cur), dst_len = len - pos;
            audioConv->doConversion(MEMBaseDiff + cur, &src_len, stream + pos, &dst_len);
            if (src_len == 0 && dst_len == 0) {
                stalled = true; // no room left for one more sample
                break;
            }
            cur += (uint32_t)src_len;
            pos += dst_len;
            frame_mixed += dst_len;
        }
        current_replay = cur;
        if (stalled || cur < end) break;

        // Frame end: the chip signals every one.
        if (int_control & 5) interrupt = true;
        if ((control & 3) != 3) {
            control &= (uint8_t)~1;
            playing = false;
            std::memset(stream + pos, audio ? audio->obtained.silence : 0, (size_t)(len - pos));
            break;
        }
        if (whole && frame_mixed == 0) {
            if (start_replay >= end_replay) {
                control &= (uint8_t)~1;
                playing = false;
            }
            break;
        }
        // Repeat: the guest may have programmed the next frame meanwhile.
        start_replay = current_replay = frame_start.load();
        end_replay = frame_end.load();
        whole = true;
        frame_mixed = 0;
    }
    if (interrupt) {
        if (MFP *m = getMFP()) {
            if (int_control & 4)
                m->IRQ(13, 1);
            else if (int_control & 1)
                m->IRQ(15, 1);
        }
    }
}
