// Destination words per second of whole blits started by the line-number register write: a 640 x 480
// four-plane screen copy (HOP 2, OP 3, skew 5, FXSR) and a halftone fill of the same screen (HOP 1, OP 3).
#include <chrono>
#include <cstdio>

#include "core/hardware.h"
#include "cpu/memory.h"
#include "cpu/registers.h"
#include "hardware/blitter.h"

namespace {

constexpr uint32_t BLT = 0xFF8A00;
constexpr uint16_t WORDS = 640 / 16 * 4, LINES = 480;

// Screen at 0x100000 (source) and 0x200000 (destination), 320 bytes a line.
void program(uint8_t hop, uint8_t skew) {
    HWput_l(BLT + 0x24, 0x100000);
    HWput_l(BLT + 0x32, 0x200000);
    HWput_w(BLT + 0x20, 2);
    HWput_w(BLT + 0x22, (skew & 0x80) ? 0 : 2);
    HWput_w(BLT + 0x2E, 2);
    HWput_w(BLT + 0x30, 2);
    HWput_w(BLT + 0x28, 0x07FF);
    HWput_w(BLT + 0x2A, 0xFFFF);
    HWput_w(BLT + 0x2C, 0xF800);
    HWput_w(BLT + 0x36, WORDS);
    HWput_w(BLT + 0x3A, (uint16_t)(hop << 8 | 3));
    HWput_b(BLT + 0x3D, skew);
}

double rate(uint8_t hop, uint8_t skew) {
    using clock = std::chrono::steady_clock;
    program(hop, skew);
    double best = 0;
    for (int trial = 0; trial < 3; trial++) {
        uint64_t words = 0;
        const auto start = clock::now();
        double secs = 0;
        do {
            HWput_w(BLT + 0x38, LINES);
            HWput_b(BLT + 0x3C, 0x80);
            words += (uint64_t)WORDS * LINES;
            secs = std::chrono::duration<double>(clock::now() - start).count();
        } while (secs < 0.5);
        if (words / secs > best) best = words / secs;
    }
    return best / 1e6;
}

} // namespace

int main() {
    if (!reserve_guest_memory(16 << 20)) return 1;
    InitMEM();
    regs.s = 1;
    vlkhw[8] = blitter = new BLITTER(BLT, 0x3E);
    for (int i = 0; i < 16; i++)
        HWput_w(BLT + 2 * i, (uint16_t)(0x1111 * i));
    printf("screen copy (HOP 2, OP 3, skew 5, FXSR): %.0f million words/s\n", rate(2, 0x85));
    printf("halftone fill (HOP 1, OP 3):             %.0f million words/s\n", rate(1, 0));
    delete blitter;
    vlkhw[8] = blitter = nullptr;
    release_guest_memory();
    return 0;
}
