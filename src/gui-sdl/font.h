// The GUI's built-in font, used when the configuration folder holds no "font" file of 4096 bytes.
#pragma once

#include <array>
#include <cstdint>

constexpr int FONT_BYTES = 4096;
// Pixel line L of code c is byte L * 256 + c, bit 7 the leftmost pixel.
extern const std::array<uint8_t, FONT_BYTES> font_bits;
