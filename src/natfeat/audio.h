// The native feature that plays guest sound through the host audio device ("AUDIO"): the guest driver
// opens a stream on a buffer in guest memory; each host buffer's worth is taken from the buffer's start,
// converted by SDL to the device's format and mixed, and a level-5 interrupt asks for the next.
#pragma once

#include <SDL_audio.h>
#include <atomic>
#include <cstdint>
#include <vector>

#include "natfeat/nf_base.h"

class HostAudio;

class AUDIODriver : public NF_Base {
  public:
    // Plays through the host's audio service (none before the host exists: then nothing plays).
    AUDIODriver();
    explicit AUDIODriver(HostAudio *audio);
    ~AUDIODriver() override;
    void reset() override;
    const char *name() override { return "AUDIO"; }
    bool isSuperOnly() override { return true; }
    int32_t dispatch(uint32_t fncode) override;

    // The mixing callback's work, on the audio thread with SDL's audio lock held.
    void mix(uint8_t *stream, int len);

  private:
    int32_t open(uint32_t rate, uint32_t format, uint32_t channels, uint32_t address);

    HostAudio *audio;
    bool callback_added = false;

    // Changed on the CPU thread under SDL's audio lock, read by the callback.
    uint32_t buffer = 0;      // guest physical address of the samples, 0 none
    uint32_t frequency = 0;   // the guest's rate
    int state = 0;            // 0 closed, 1 playing, 2 open and paused
    SDL_AudioCVT cvt{};       // towards the device's format
    uint32_t frame_bytes = 1; // one guest frame: channels x sample bytes

    std::atomic<uint32_t> consumed{0}; // guest bytes the last callback took
    std::atomic<uint32_t> volume{SDL_MIX_MAXVOLUME};
    bool lock = false; // the guest driver's own claim, sub-functions 6 and 7

    std::vector<uint8_t> cvt_buffer; // SDL converts in place; audio thread only, freed at reset
};
