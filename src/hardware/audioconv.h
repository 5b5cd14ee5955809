// Sample conversion for the sound DMA: nearest-earlier-frame rate stepping over one track of the guest's
// interleaved PCM, SDL's format and channel conversion at the host rate, and mixing into the host buffer.
#pragma once

#include <SDL_audio.h>
#include <cstdint>

class AudioConv {
  public:
    AudioConv();
    ~AudioConv();
    AudioConv(const AudioConv &) = delete;
    AudioConv &operator=(const AudioConv &) = delete;

    // offset: bytes from a frame's start to the wanted track's sample; skip: bytes from one frame to the
    // next, all tracks together.
    void setConversion(uint16_t src_format, uint8_t src_channels, int src_rate, int offset, int skip,
                       uint16_t dst_format, uint8_t dst_channels, int dst_rate);
    // Converts up to *src_len bytes at src and mixes them into the *dst_len bytes at dst. Returns in
    // *src_len the source bytes used and in *dst_len the host bytes mixed; both stay when a rate is 0.
    // Reads only inside [src, src + *src_len). Consecutive calls continue one stream at the source rate.
    void doConversion(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len);
    void setVolume(int volume);
    // Bytes of the work buffer (SDL converts in it in place).
    int64_t workSize() const { return work_size; }

  private:
    SDL_AudioCVT cvt;
    bool cvt_valid = false; // false when SDL could not build the record: nothing is mixed
    uint16_t src_format = 0;
    int src_rate = 0, src_channels = 0, offset = 0, skip = 0, dst_rate = 0;
    // Where the next host frame lies after the source frame it takes, in 1 / dst_rate source frames.
    int64_t phase = 0;
    uint8_t *work = nullptr; // grown, never shrunk
    int64_t work_size = 0;
    int volume = SDL_MIX_MAXVOLUME;
};
