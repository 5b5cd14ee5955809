// What a guest played into SDL's disk audio device: the left (or only) channel of the raw file, and the
// tone in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One value per host frame of signed 8-bit or 16-bit little-endian samples.
inline std::vector<int> left_channel(const std::string &raw, int bits, int channels) {
    const size_t frame_bytes = (size_t)bits / 8 * channels;
    std::vector<int> v(raw.size() / frame_bytes);
    for (size_t i = 0; i < v.size(); i++) {
        const unsigned char *p = (const unsigned char *)raw.data() + i * frame_bytes;
        v[i] = bits == 8 ? (int)(signed char)p[0] : (int)(int16_t)(p[0] | p[1] << 8);
    }
    return v;
}

// The stretch between the first and the last non-zero value, and the frequency of the rising edges in it
// (one a period) at `rate` values a second.
struct Tone {
    size_t first = 0, last = 0; // empty when every value is zero
    size_t rises = 0;
    double frequency = 0;
};

inline Tone measure_tone(const std::vector<int> &v, double rate) {
    Tone t;
    t.last = v.size();
    while (t.first < v.size() && v[t.first] == 0)
        t.first++;
    while (t.last > t.first && v[t.last - 1] == 0)
        t.last--;
    size_t first_rise = 0, last_rise = 0;
    for (size_t i = t.first + 1; i < t.last; i++)
        if (v[i - 1] < 0 && v[i] > 0) {
            if (t.rises++ == 0) first_rise = i;
            last_rise = i;
        }
    if (t.rises > 1) t.frequency = (double)(t.rises - 1) * rate / (double)(last_rise - first_rise);
    return t;
}
