// Screenshots as the program saves them: an uncompressed BMP read back pixel by pixel.
#pragma once

#include <cstdint>
#include <string>

// An uncompressed BMP as SDL saves it: 8 bits a pixel with a palette, or 24 or 32 bits; rows bottom-up
// unless the height is negative.
struct Bitmap {
    int width = 0, height = 0, bpp = 0;
    std::string data;
    size_t offset = 0, palette = 0;
    bool bottom_up = true;

    bool load(const std::string &file) {
        data = file;
        if (data.size() < 54 || data.compare(0, 2, "BM") != 0) return false;
        auto le = [&](size_t at) {
            return (uint32_t)(uint8_t)data[at] | (uint32_t)(uint8_t)data[at + 1] << 8 |
                   (uint32_t)(uint8_t)data[at + 2] << 16 | (uint32_t)(uint8_t)data[at + 3] << 24;
        };
        offset = le(10);
        width = (int)le(18);
        const int32_t h = (int32_t)le(22);
        bottom_up = h > 0;
        height = h > 0 ? h : -h;
        bpp = (uint8_t)data[28];
        if (bpp != 8 && bpp != 24 && bpp != 32) return false;
        palette = 14 + le(14);
        return offset + (size_t)stride() * height <= data.size();
    }
    int stride() const { return (width * bpp + 31) / 32 * 4; }
    // 0xRRGGBB at (x, y) from the top left.
    uint32_t rgb(int x, int y) const {
        const int row = bottom_up ? height - 1 - y : y;
        size_t at = offset + (size_t)row * stride() + (size_t)x * (bpp / 8);
        if (bpp == 8) at = palette + 4 * (uint8_t)data[at];
        return (uint32_t)(uint8_t)data[at + 2] << 16 | (uint32_t)(uint8_t)data[at + 1] << 8 |
               (uint8_t)data[at];
    }
};
