/*
 * Keeps the state of two pads as bit words and lets the guest read it one select line at a time.
 * Host events set or clear bits; the guest writes the select word in two bytes, and scan finds the
 * matching row and returns that pad's bits inverted. Directions and buttons share one word, so
 * each event must touch only its own bits.
 */
#include "hardware/joypads.h"

#include <cstdio>

#include "core/parameters.h"

const int JOYPADS::buttons[17] = {1, 3, 5, 0, 7, 16, 15, 19, 23, 14, 18, 22, 13, 17, 21, 12, 20};

const JOYPADS::Row JOYPADS::multiplexer0[8] = {
    {0xFFFE, 0, 0, 0x03},  {0xFFFD, 0, 2, 0x03}, {0xFFFB, 0, 4, 0x03}, {0xFFF7, 0, 6, 0x03},
    {0xFFEF, 1, -2, 0x0C}, {0xFFDF, 1, 0, 0x0C}, {0xFFBF, 1, 2, 0x0C}, {0xFF7F, 1, 4, 0x0C},
};
const JOYPADS::Row JOYPADS::multiplexer1[8] = {
    {0xFFFE, 0, 8, 0x0F}, {0xFFFD, 0, 12, 0x0F}, {0xFFFB, 0, 16, 0x0F}, {0xFFF7, 0, 20, 0x0F},
    {0xFFEF, 1, 4, 0xF0}, {0xFFDF, 1, 8, 0xF0},  {0xFFBF, 1, 12, 0xF0}, {0xFF7F, 1, 16, 0xF0},
};

// The i-th number n of the text makes host button n drive pad button i; numbers outside 0-16 and the
// ones the text lacks change nothing.
static void read_map(int *map, const char *text) {
    int n[17];
    // An empty text gives a negative count and the loop does nothing. The text 3 0 makes host
    // button 3 drive pad button 0 and host button 0 pad button 1; for a repeated number the later
    // place wins.
    const int got =
        sscanf(text, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &n[0], &n[1], &n[2], &n[3], &n[4],
               &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11], &n[12], &n[13], &n[14], &n[15], &n[16]);
    for (int i = 0; i < got; i++)
        if (n[i] >= 0 && n[i] <= 16) map[n[i]] = i;
}

JOYPADS::JOYPADS(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    for (int pad = 0; pad < 2; pad++)
        for (int i = 0; i < 17; i++)
            map[pad][i] = i;
    read_map(map[0], bx_options.joysticks.joypad_a_buttons);
    read_map(map[1], bx_options.joysticks.joypad_b_buttons);
    reset();
}

JOYPADS::~JOYPADS() {}

void JOYPADS::reset() {
    select = 0xFFFF;
    state[0] = state[1] = 0;
}

uint8_t JOYPADS::scan(const Row *rows) const {
    for (int i = 0; i < 8; i++) {
        const Row &r = rows[i];
        // Up on pad 0 (state 0x100) with select 0xFFFE gives 0x100 >> 8 = 1, read as 0xFE. A word
        // with no line or several lines low matches no row and reads 0xFF.
        if (r.select != select) continue;
        const uint32_t s = state[r.pad];
        const uint32_t bits = r.shift >= 0 ? s >> r.shift : s << -r.shift;
        return (uint8_t) ~(bits & r.mask);
    }
    return 0xFF;
}

uint8_t JOYPADS::handleRead(uint32_t address) {
    switch (address - base) {
    case FIRE:
        return scan(multiplexer0);
    case SELECT_HI:
        return scan(multiplexer1);
    default:
        return 0xFF;
    }
}

void JOYPADS::handleWrite(uint32_t address, uint8_t value) {
    switch (address - base) {
    case SELECT_HI:
        select = (uint16_t)((select & 0x00FF) | (value << 8));
        break;
    case SELECT_LO:
        select = (uint16_t)((select & 0xFF00) | value);
        break;
    }
}

void JOYPADS::set(int pad, uint32_t bits, bool on) {
    if (on)
        state[pad] |= bits;
    else
        state[pad] &= ~bits;
}

void JOYPADS::sendJoystickAxis(int pad, int axis, int value) {
    if (pad < 0 || pad > 1) return;
    uint32_t low, high;
    if (axis == 1) {
        low = UP;
        high = DOWN;
    } else if (axis == 0) {
        low = LEFT;
        high = RIGHT;
    } else {
        return;
    }
    set(pad, low | high, false);
    // Both directions were cleared above, so values from -16384 to 16384 leave neither set.
    if (value < -16384) set(pad, low, true);
    if (value > 16384) set(pad, high, true);
}

void JOYPADS::sendJoystickHat(int pad, int hat) {
    if (pad < 0 || pad > 1) return;
    uint32_t bits = 0;
    if (hat & 1) bits |= UP;
    if (hat & 2) bits |= RIGHT;
    if (hat & 4) bits |= DOWN;
    if (hat & 8) bits |= LEFT;
    state[pad] = (state[pad] & ~(UP | DOWN | LEFT | RIGHT)) | bits;
}

void JOYPADS::sendJoystickButton(int pad, int button, bool pressed) {
    if (pad < 0 || pad > 1 || button < 0) return;
    // Host buttons above 16 share the EXTRA bit and must bypass map, which has 17 entries. With
    // the default map, button 4 uses buttons[4] = 7, so bit 0x80.
    const uint32_t bit = button <= 16 ? 1u << buttons[map[pad][button]] : EXTRA;
    set(pad, bit, pressed);
}
