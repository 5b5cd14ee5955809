// SDL's dummy audio device opened in a chosen host format and left paused, so that a test drives the
// mixing itself and SDL_MixAudio mixes in that format.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <vector>

inline void silent_callback(void *, Uint8 *, int) {}

// SDL's audio on the dummy driver with no device open.
inline void close_host() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    SDL_CloseAudio();
}

// Opens (or reopens) the device; fails the test when SDL refuses.
inline SDL_AudioSpec open_host(Uint16 format, int channels, int rate, int samples = 1024) {
    close_host();
    SDL_AudioSpec want{}, got{};
    want.freq = rate;
    want.format = format;
    want.channels = (Uint8)channels;
    want.samples = (Uint16)samples;
    want.callback = silent_callback;
    EXPECT_EQ(SDL_OpenAudio(&want, &got), 0) << SDL_GetError();
    EXPECT_EQ(got.format, format);
    EXPECT_EQ(got.channels, channels);
    EXPECT_EQ(got.freq, rate);
    return got;
}

// Little-endian 16-bit values of a host buffer.
inline std::vector<int16_t> values16(const std::vector<uint8_t> &buf, size_t bytes) {
    std::vector<int16_t> v(bytes / 2);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (int16_t)(buf[2 * i] | buf[2 * i + 1] << 8);
    return v;
}
