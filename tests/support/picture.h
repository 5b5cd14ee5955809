// Pictures compared pixel by pixel, or by a hash of their pixels; a mismatch writes both pictures as BMP
// files.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <string>
#include <vector>

// A picture as 0xRRGGBB per pixel, row-major.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    Picture() = default;
    Picture(int w, int h, uint32_t fill = 0) : w(w), h(h), px((size_t)w * h, fill) {}
    uint32_t &at(int x, int y) { return px[(size_t)y * w + x]; }
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
    uint64_t hash() const;
};

// The pixels of an SDL surface (its top-left w x h, or all of it) as RGB.
Picture picture_of(SDL_Surface *s, int w = -1, int h = -1);
// Adds a failure when the pictures differ; the failing pair is written to the test folder as BMP files.
void expect_picture(const Picture &seen, const Picture &expected, const std::string &name);
