/*
 * Converts surfaces of differing pixel formats to one RGB layout, so that equality and hashing
 * depend on colour and size alone. A mismatch saves both pictures, then records a non-fatal
 * failure.
 */
#include "support/picture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

void save_bmp(const Picture &p, const std::string &path) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, p.w, p.h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!s) return;
    // Copied row by row because the surface's pitch may be wider than w * 4 bytes.
    for (int y = 0; y < p.h; y++)
        memcpy((uint8_t *)s->pixels + y * s->pitch, &p.px[(size_t)y * p.w], (size_t)p.w * 4);
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

} // namespace

uint64_t Picture::hash() const {
    // The size seeds the hash, so the same pixels as 2x3 and 3x2 start from different values.
    uint64_t sum = 1469598103934665603ull ^ ((uint64_t)w << 32 | (uint32_t)h);
    for (uint32_t v : px)
        sum = (sum ^ v) * 1099511628211ull;
    return sum;
}

Picture picture_of(SDL_Surface *s, int w, int h) {
    // No surface gives an empty 0x0 picture.
    if (!s) return {};
    if (w < 0) w = s->w;
    if (h < 0) h = s->h;
    Picture p(w, h);
    SDL_LockSurface(s);
    const int bpp = s->format->BytesPerPixel;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t *q = (const uint8_t *)s->pixels + y * s->pitch + x * bpp;
            // Zeroed first, as a pixel of fewer than 4 bytes fills only the low ones.
            Uint32 v = 0;
            memcpy(&v, q, bpp); // little-endian host
            Uint8 r, g, b;
            SDL_GetRGB(v, s->format, &r, &g, &b);
            p.at(x, y) = (uint32_t)r << 16 | g << 8 | b;
        }
    SDL_UnlockSurface(s);
    return p;
}

void expect_picture(const Picture &seen, const Picture &expected, const std::string &name) {
    if (seen.w == expected.w && seen.h == expected.h && seen.px == expected.px) return;
    const std::string base = testing::TempDir() + "velkor_" + name;
    save_bmp(seen, base + "_seen.bmp");
    save_bmp(expected, base + "_expected.bmp");
    ADD_FAILURE() << name << ": the picture differs (" << seen.w << "x" << seen.h << " seen, " << expected.w
                  << "x" << expected.h << " expected); written to " << base << "_seen.bmp and _expected.bmp";
}
