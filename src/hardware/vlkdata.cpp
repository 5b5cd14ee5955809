/*
 * Answers guest reads with computed bytes and keeps the pointer position, written one byte at a
 * time, for polling.
 */
#include "hardware/vlkdata.h"

#include "cpu/memory.h"

VLKDATA::VLKDATA(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    reset();
}

VLKDATA::~VLKDATA() {}

void VLKDATA::reset() {
    driver_active = false;
    mouse_x = mouse_y = -1;
}

uint8_t VLKDATA::handleRead(uint32_t address) {
    static const char magic[4] = {'_', 'V', 'L', 'K'};
    const uint32_t offset = address - base;
    // Offsets below a field wrap to large unsigned values and fail the comparison.
    if (offset - MAGIC < 4) return (uint8_t)magic[offset - MAGIC];
    if (offset - FASTRAM < 4) return (uint8_t)(FastRAMSize >> (8 * (3 - (offset - FASTRAM))));
    return 0;
}

// Sets the high (byte 0) or low (byte 1) half of a 16-bit coordinate; bits above 15 are cleared.
static int set_half(int coordinate, uint32_t byte, uint8_t value) {
    const int shift = byte == 0 ? 8 : 0;
    // Starting from -1, writing 0x01 high gives 0x01FF, then 0x40 low gives 0x0140, or 320.
    return ((coordinate & ~(0xFF << shift)) | (value << shift)) & 0xFFFF;
}

void VLKDATA::handleWrite(uint32_t address, uint8_t value) {
    const uint32_t offset = address - base;
    if (offset - MOUSE_X < 2) mouse_x = set_half(mouse_x, offset - MOUSE_X, value);
    if (offset - MOUSE_Y < 2) mouse_y = set_half(mouse_y, offset - MOUSE_Y, value);
    // A write to any offset counts as driver activity.
    driver_active = true;
}
