// Sample conversion for the sound DMA.
#include "hardware/audioconv.h"

#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

AudioConv::AudioConv() {
    std::memset(&cvt, 0, sizeof cvt);
}

AudioConv::~AudioConv() {
    std::free(work);
}

void AudioConv::setConversion(uint16_t src_format_, uint8_t src_channels_, int src_rate_, int offset_,
                              int skip_, uint16_t dst_format, uint8_t dst_channels, int dst_rate_) {
    std::memset(&cvt, 0, sizeof cvt);
    // Both sides at the host rate: SDL converts format and channels only, the stepping below the rate.
    cvt_valid = SDL_BuildAudioCVT(&cvt, src_format_, src_channels_, dst_rate_, dst_format, dst_channels,
                                  dst_rate_) >= 0 &&
                cvt.len_mult > 0 && cvt.len_ratio > 0;
    src_format = src_format_;
    src_channels = src_channels_;
    src_rate = src_rate_;
    offset = offset_;
    skip = skip_;
    dst_rate = dst_rate_;
    phase = 0;
}

void AudioConv::setVolume(int v) {
    volume = v;
}

void AudioConv::doConversion(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len) {
    if (src_rate == 0 || dst_rate == 0) return;
    if (!cvt_valid) {
        *dst_len = 0;
        return;
    }
    // SDL converts in place and needs len_mult times the bytes it is given. 64-bit products: host buffers
    // reach 65,535 samples.
    const int64_t need = src_rate > dst_rate ? (int64_t)src_rate * *dst_len / dst_rate : *dst_len;
    const int64_t want = std::min<int64_t>(need * cvt.len_mult, INT_MAX);
    if (work_size < want) {
        // When the host refuses, the old buffer stays and less is produced.
        if (uint8_t *p = (uint8_t *)std::realloc(work, (size_t)want)) {
            work = p;
            work_size = want;
        }
    }
    const int64_t limit = std::min<int64_t>((int64_t)(*dst_len / cvt.len_ratio), work_size / cvt.len_mult);

    const int bytes = (src_format & 0xFF) / 8;
    if (bytes != 1 && bytes != 2) {
        *dst_len = 0;
        return;
    }
    const int64_t frame = (int64_t)bytes * src_channels;
    const int64_t len = *src_len;
    int64_t produced = 0, used = 0;
    if (len > 0 && limit >= bytes) {
        // Output frame k takes source frame (phase + src_rate * k) / dst_rate: the nearest earlier one.
        // The phase carries the host frame's place between two source frames from one call to the next,
        // so that a stream converted in many calls keeps the source rate. A sample frame is copied only
        // when all its bytes lie inside the source; a remainder too short for one is passed over as used.
        for (int64_t k = 0;; k++) {
            const int64_t t = phase + (int64_t)src_rate * k;
            const int64_t j = t / dst_rate;
            const int64_t pos = offset + (int64_t)skip * j;
            const bool source_ends = pos < 0 || pos + frame > len;
            if (source_ends || produced + frame > limit) {
                used = source_ends ? len : (int64_t)skip * j;
                phase = t % dst_rate;
                break;
            }
            std::memcpy(work + produced, src + pos, (size_t)frame);
            produced += frame;
        }
    }
    *src_len = (int)std::min(used, len);

    int mixed = 0;
    if (produced > 0) {
        cvt.buf = work;
        cvt.len = (int)produced;
        if (SDL_ConvertAudio(&cvt) == 0) {
            mixed = std::min(cvt.len_cvt, *dst_len);
            SDL_MixAudio(dst, work, (Uint32)mixed, volume);
        }
    }
    *dst_len = mixed;
}
