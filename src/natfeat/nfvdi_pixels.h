// What the fVDI driver's drawing files share: surface pixels by their size in bytes, as values in host order
// (three bytes: the low byte first), for the loops that write the surface's memory directly; the writing
// modes of the monochrome expansion; a holder for temporary SDL surfaces.
#pragma once

#include <SDL_video.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace nfvdi {

struct Pixel1 {
    static constexpr int size = 1;
    static uint32_t get(const uint8_t *p) { return *p; }
    static void put(uint8_t *p, uint32_t v) { *p = (uint8_t)v; }
};
// Pixels of 2 and 4 bytes: a word of that size.
template <class T> struct PixelWord {
    static constexpr int size = sizeof(T);
    static uint32_t get(const uint8_t *p) {
        T v;
        memcpy(&v, p, sizeof(T));
        return v;
    }
    static void put(uint8_t *p, uint32_t v) {
        const T w = (T)v;
        memcpy(p, &w, sizeof(T));
    }
};
using Pixel2 = PixelWord<uint16_t>;
struct Pixel3 {
    static constexpr int size = 3;
    static uint32_t get(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16; }
    static void put(uint8_t *p, uint32_t v) {
        p[0] = (uint8_t)v;
        p[1] = (uint8_t)(v >> 8);
        p[2] = (uint8_t)(v >> 16);
    }
};
using Pixel4 = PixelWord<uint32_t>;

inline uint8_t *pixelAt(SDL_Surface *s, int64_t x, int64_t y) {
    return (uint8_t *)s->pixels + (ptrdiff_t)y * s->pitch + (ptrdiff_t)x * s->format->BytesPerPixel;
}

// The writing mode of a monochrome expansion on the pixel value v, by the source bit of the pixel: 1 replace,
// 2 transparent, 3 XOR (every bit inverted), 4 reverse transparent (the background where the bit is clear).
// False when it leaves the pixel as it is.
inline bool expandPixel(uint32_t mode, bool bit, uint32_t &v, uint32_t fg, uint32_t bg) {
    switch (mode) {
    case 1:
        v = bit ? fg : bg;
        return true;
    case 2:
        if (bit) v = fg;
        return bit;
    case 3:
        if (bit) v = ~v;
        return bit;
    case 4:
        if (!bit) v = bg;
        return !bit;
    default:
        return false;
    }
}

// An SDL surface freed at the end of its scope.
struct FreeSurface {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, FreeSurface>;

} // namespace nfvdi
