// A blitter on its own bus (and an optional recording device) over the test CPU's guest block, with the
// register accesses of the guest and the log lines they print.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/hardware.h"
#include "hardware/blitter.h"
#include "support/cpu_fixture.h"

constexpr uint32_t BLT = 0xFF8A00;

// Records the words the bus hands it at 0xFF8800-0xFF880F; reads return 0x1000 + offset.
class RecordingDevice : public BASE_IO {
  public:
    RecordingDevice() : BASE_IO(0xFF8800, 0x10) {}
    uint16_t handleReadW(uint32_t a) override { return (uint16_t)(0x1000 + (a - base)); }
    void handleWriteW(uint32_t a, uint16_t v) override { writes.push_back({a, v}); }
    std::vector<std::pair<uint32_t, uint16_t>> writes;
};

// A blit set up through the registers, started by the line-number byte.
struct Blit {
    uint32_t src, dst;
    int16_t sx, sy, dx, dy;
    uint16_t cx, cy;
    uint8_t hop, op, skew; // skew byte as written: bits 6 and 7 NFSR and FXSR
    uint16_t m1 = 0xFFFF, m2 = 0xFFFF, m3 = 0xFFFF;
    uint8_t line = 0; // line-number byte without the start bit
};

class BlitterTest : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        std::memcpy(saved, vlkhw, sizeof saved);
        std::memset(vlkhw, 0, sizeof vlkhw);
        saved_blitter = blitter;
        vlkhw[8] = b = blitter = new BLITTER(BLT, 0x3E);
        vlkhw[10] = device = new RecordingDevice;
    }
    void TearDown() override {
        for (BASE_IO *&d : vlkhw) {
            delete d;
            d = nullptr;
        }
        std::memcpy(vlkhw, saved, sizeof saved);
        blitter = saved_blitter;
        CpuTest::TearDown();
    }

    void program(const Blit &p) {
        HWput_l(BLT + 0x24, p.src);
        HWput_l(BLT + 0x32, p.dst);
        HWput_w(BLT + 0x20, p.sx);
        HWput_w(BLT + 0x22, p.sy);
        HWput_w(BLT + 0x2E, p.dx);
        HWput_w(BLT + 0x30, p.dy);
        HWput_w(BLT + 0x28, p.m1);
        HWput_w(BLT + 0x2A, p.m2);
        HWput_w(BLT + 0x2C, p.m3);
        HWput_w(BLT + 0x36, p.cx);
        HWput_w(BLT + 0x38, p.cy);
        HWput_b(BLT + 0x3A, p.hop);
        HWput_b(BLT + 0x3B, p.op);
        HWput_b(BLT + 0x3D, p.skew);
    }
    void start(const Blit &p) { HWput_b(BLT + 0x3C, 0x80 | p.line); }
    // Runs a register access that may fault; returns the vector thrown, or 0.
    template <typename F> int faults(F f) {
        try {
            f();
        } catch (m68k_exception &e) {
            return e.prb;
        }
        return 0;
    }

    BLITTER *b = nullptr;
    RecordingDevice *device = nullptr;
    BASE_IO *saved[VLKHW_COUNT];
    BLITTER *saved_blitter = nullptr;
};
