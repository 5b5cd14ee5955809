// The blitter's registers through the bus: the byte, word and long map with its log lines, the start by
// the line-number register, the two address checks and what a blit, a refused start and reset leave.
#include <cstdio>

#include "blitter_fixture.h"
#include "core/ndebug.h"

namespace {

std::string text(const char *fmt, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    char buf[160];
    snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

// One access and what it shows: a read's value and the log line (empty: none).
struct Access {
    char kind; // b, w, l: reads; B, W, L: writes
    uint32_t offset;
    uint32_t value;
    uint32_t expect; // for reads
    std::string log;
};

class BlitterRegisters : public BlitterTest {
  protected:
    uint32_t run(const Access &a) {
        const uint32_t addr = BLT + a.offset;
        switch (a.kind) {
        case 'b':
            return HWget_b(addr);
        case 'w':
            return HWget_w(addr);
        case 'l':
            return HWget_l(addr);
        case 'B':
            HWput_b(addr, (uint8_t)a.value);
            return 0;
        case 'W':
            HWput_w(addr, (uint16_t)a.value);
            return 0;
        default:
            HWput_l(addr, a.value);
            return 0;
        }
    }
};

TEST_F(BlitterRegisters, MapOfEveryWidth) {
    regs.pc = 0x12344;
    // Each row runs on the state the rows above left.
    const Access table[] = {
        {'W', 0x00, 0x1111, 0, ""},
        {'W', 0x03, 0x2222, 0, ""}, // an odd halftone offset reaches the word below it
        {'w', 0x02, 0, 0x2222, ""},
        {'l', 0x00, 0, 0x11112222, ""},
        {'L', 0x1C, 0xAAAABBBB, 0, ""},
        {'w', 0x1E, 0, 0xBBBB, ""},
        {'l', 0x1E, 0, 0xBBBB0000, ""}, // the halftone word and the source X increment
        {'b', 0x00, 0, 0, "Blitter tried to read byte from register ff8a00 at 012344\n"},
        {'B', 0x01, 200, 0, "Blitter tried to write byte 200 to register ff8a01 at 012344\n"},
        {'w', 0x00, 0, 0x1111, ""},
        {'W', 0x20, 0xFFFE, 0, ""},
        {'W', 0x22, 0x0003, 0, ""},
        {'W', 0x28, 0x00F0, 0, ""},
        {'W', 0x2A, 0x0F00, 0, ""},
        {'W', 0x2C, 0xF000, 0, ""},
        {'W', 0x2E, 0x8000, 0, ""},
        {'W', 0x30, 0x7FFF, 0, ""},
        {'W', 0x36, 0x0140, 0, ""},
        {'l', 0x20, 0, 0, "Blitter tried to read long word from register ff8a20 at 012344\n"},
        {'w', 0x20, 0, 0xFFFE, ""},
        {'w', 0x22, 0, 0x0003, ""},
        {'w', 0x28, 0, 0x00F0, ""},
        {'w', 0x2A, 0, 0x0F00, ""},
        {'w', 0x2C, 0, 0xF000, ""},
        {'w', 0x2E, 0, 0x8000, ""},
        {'w', 0x30, 0, 0x7FFF, ""},
        {'w', 0x36, 0, 0x0140, ""},
        {'b', 0x36, 0, 0, "Blitter tried to read byte from register ff8a36 at 012344\n"},
        {'w', 0x21, 0, 0, "Blitter tried to read word from register ff8a21 at 012344\n"},
        {'W', 0x37, 77, 0, "Blitter tried to write word 77 to register ff8a37 at 012344\n"},
        {'L', 0x28, 0x12345678, 0, ""}, // two word writes: end masks 1 and 2
        {'w', 0x28, 0, 0x1234, ""},
        {'w', 0x2A, 0, 0x5678, ""},
        // The addresses: longs only, bit 0 cleared.
        {'L', 0x24, 0x00012345, 0, ""},
        {'l', 0x24, 0, 0x00012344, ""},
        {'w', 0x24, 0, 0, "Blitter tried to read word from register ff8a24 at 012344\n"},
        {'w', 0x26, 0, 0, "Blitter tried to read word from register ff8a26 at 012344\n"},
        {'W', 0x26, 0x5555, 0, "Blitter tried to write word 21845 to register ff8a26 at 012344\n"},
        {'B', 0x24, 1, 0, "Blitter tried to write byte 1 to register ff8a24 at 012344\n"},
        {'L', 0x32, 0xFFFFFFFF, 0, ""},
        {'l', 0x32, 0, 0xFFFFFFFE, ""},
        {'w', 0x34, 0, 0, "Blitter tried to read word from register ff8a34 at 012344\n"},
        {'l', 0x24, 0, 0x00012344, ""},
        // HOP, OP, line number and skew.
        {'W', 0x3A, 0x0203, 0, ""},
        {'w', 0x3A, 0, 0x0203, ""},
        {'b', 0x3A, 0, 2, ""},
        {'b', 0x3B, 0, 3, ""},
        {'W', 0x3A, 0xFFFF, 0, ""},
        {'w', 0x3A, 0, 0x030F, ""},
        {'B', 0x3A, 0xFE, 0, ""},
        {'B', 0x3B, 0xF7, 0, ""},
        {'w', 0x3A, 0, 0x0207, ""},
        {'W', 0x3B, 4660, 0, "Blitter tried to write word 4660 to register ff8a3b at 012344\n"},
        {'B', 0x3D, 0xFF, 0, ""},
        {'b', 0x3D, 0, 0xCF, ""},
        {'w', 0x3D, 0, 0, "Blitter tried to read word from register ff8a3d at 012344\n"},
        {'B', 0x3C, 0x80, 0, ""}, // Y count 0: no start, nothing logged
        {'b', 0x3C, 0, 0x00, ""},
        {'B', 0x3C, 0x7F, 0, ""},
        {'w', 0x3C, 0, 0x3FCF, ""},
        {'l', 0x3C, 0, 0, "Blitter tried to read long word from register ff8a3c at 012344\n"},
        {'w', 0x38, 0, 0, ""},
        {'b', 0x3E - 1, 0, 0xCF, ""},
    };
    for (const Access &a : table) {
        testing::internal::CaptureStderr();
        const uint32_t got = run(a);
        const std::string log = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(text("%c at 0x%02x", (uint32_t)a.kind, a.offset));
        if (a.kind >= 'a') {
            EXPECT_EQ(got, a.expect);
        }
        EXPECT_EQ(log, a.log);
    }
    EXPECT_EQ(b->nfsr, 1);
    EXPECT_EQ(b->fxsr, 1);
    EXPECT_FALSE(b->start_pending);
}

TEST_F(BlitterRegisters, ResetClearsAllButHalftoneAndAddressCopies) {
    HWput_w(BLT + 0x06, 0x4321);
    HWput_l(BLT + 0x24, 0x20000);
    HWput_l(BLT + 0x32, 0x30000);
    HWput_l(BLT + 0x20, 0x00020004);
    HWput_w(BLT + 0x38, 5);
    HWput_w(BLT + 0x3A, 0x0203);
    HWput_w(BLT + 0x3C, 0x25C5);
    b->reset();
    EXPECT_EQ(HWget_w(BLT + 0x06), 0x4321);
    EXPECT_EQ(HWget_l(BLT + 0x24), 0x20000u);
    EXPECT_EQ(b->src_start, 0x20000u);
    EXPECT_EQ(b->dst_start, 0x30000u);
    EXPECT_EQ(b->dst_addr, 0u);
    EXPECT_EQ(HWget_w(BLT + 0x20) | HWget_w(BLT + 0x22), 0);
    EXPECT_EQ(HWget_w(BLT + 0x38), 0);
    EXPECT_EQ(HWget_w(BLT + 0x3A), 0);
    EXPECT_EQ(HWget_w(BLT + 0x3C), 0);
    EXPECT_EQ(b->nfsr | b->fxsr, 0);
}

// A plain copy of three lines of one word: 0x10000.. to 0x20000.., source and destination rows 0x10 apart.
const Blit COPY{0x10000, 0x20000, 2, 0x10, 2, 0x10, 1, 3, 2, 3, 0};

TEST_F(BlitterRegisters, LineByteStartsTheWholeBlitAtOnce) {
    for (uint32_t i = 0; i < 3; i++)
        poke_w(0x10000 + 0x10 * i, (uint16_t)(0xA000 + i));
    program(COPY);
    HWput_b(BLT + 0x3C, 0xE5);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(peek_w(0x20000 + 0x10 * i), 0xA000 + i);
    EXPECT_EQ(HWget_b(BLT + 0x3C), 0x25) << "BUSY and HOG read clear, the line number is not advanced";
    EXPECT_EQ(HWget_w(BLT + 0x38), 0);
    EXPECT_EQ(HWget_l(BLT + 0x24), 0x10000u + 3 * 0x10) << "the source stands past the last line";
    EXPECT_EQ(HWget_l(BLT + 0x32), 0x20000u + 3 * 0x10);
    EXPECT_FALSE(b->start_pending);

    // A new start without address writes begins at the start copies again.
    poke_w(0x10000, 0xBEEF);
    HWput_w(BLT + 0x38, 1);
    HWput_b(BLT + 0x3C, 0x80);
    EXPECT_EQ(peek_w(0x20000), 0xBEEF);
    EXPECT_EQ(HWget_l(BLT + 0x24), 0x10010u);
}

TEST_F(BlitterRegisters, WordWriteStartsWithTheNewSkewTwoBytesWithTheOld) {
    // One word per line, FXSR: the buffer holds 0x12345678; skew 4 gives 0x4567, skew 0 0x5678.
    Blit p{0x10000, 0x20000, 2, 0, 2, 0, 1, 1, 2, 3, 0x80};
    poke_w(0x10000, 0x1234);
    poke_w(0x10002, 0x5678);
    program(p);
    HWput_w(BLT + 0x3C, 0x8084);
    EXPECT_EQ(peek_w(0x20000), 0x4567);

    HWput_w(BLT + 0x38, 1);
    HWput_b(BLT + 0x3C, 0x80); // starts at once, with skew 4
    HWput_b(BLT + 0x3D, 0x80);
    EXPECT_EQ(peek_w(0x20000), 0x4567);
    EXPECT_EQ(HWget_b(BLT + 0x3D), 0x80);

    HWput_w(BLT + 0x38, 1);
    HWput_w(BLT + 0x3C, 0x8084);
    EXPECT_EQ(peek_w(0x20000), 0x4567);
    HWput_w(BLT + 0x38, 1);
    HWput_w(BLT + 0x3C, 0x8080);
    EXPECT_EQ(peek_w(0x20000), 0x5678);
}

TEST_F(BlitterRegisters, LongWriteAtHopStartsWithFxsrAndNfsr) {
    // Two words per line: FXSR reads 0x1111, the first word 0x2222; NFSR leaves the last word S = 0.
    poke_w(0x10000, 0x1111);
    poke_w(0x10002, 0x2222);
    poke_w(0x10004, 0x3333);
    Blit p{0x10000, 0x20000, 2, 0, 2, 0, 2, 1, 0, 0, 0};
    program(p);
    poke_w(0x20002, 0xFFFF);
    HWput_l(BLT + 0x3A, 0x020380C0);
    EXPECT_EQ(HWget_w(BLT + 0x3A), 0x0203);
    EXPECT_EQ(HWget_w(BLT + 0x3C), 0x00C0);
    EXPECT_EQ(peek_w(0x20000), 0x2222);
    EXPECT_EQ(peek_w(0x20002), 0x0000);
    EXPECT_EQ(HWget_l(BLT + 0x24), 0x10002u) << "FXSR step only: NFSR skips the last";
}

TEST_F(BlitterRegisters, StartAddressChecks) {
    struct Case {
        uint32_t src, dst;
        const char *log; // empty: blits
    } cases[] = {
        {0x10000, 0x800, "Blitter Destination address out of range: $00000800\n"},
        {0x10000, 0x802, ""},
        {0xE7FFFE, 0x20000, ""},
        {0xE80000, 0x20000, "Blitter Source address out of range: $00e80000\n"},
        {0x800, 0x20000, "Blitter Source address out of range: $00000800\n"},
        {0xFFFFFE, 0x20000, "Blitter Source address out of range: $00fffffe\n"},
        {0x10000, 0xE00000, "Blitter Destination address out of range: $00e00000\n"},
        {0x10000, 0xFFFFFE, "Blitter Destination address out of range: $00fffffe\n"},
        {0x1000000, 0xFF020000, ""}, // FastRAM, and ST-RAM through the mirror
        {0xE80000, 0x800, "Blitter Source address out of range: $00e80000\n"}, // one message: the first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(text("src %06x dst %06x", c.src, c.dst));
        poke_w(0x802, 0);
        poke_w(0x20000, 0);
        // HOP 0 reads no source, and the source check applies all the same.
        Blit p{c.src, c.dst, 2, 2, 2, 2, 1, 2, 0, 15, 0};
        program(p);
        testing::internal::CaptureStderr();
        start(p);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_FALSE(b->start_pending);
        if (*c.log) {
            EXPECT_EQ(b->count_y, 2);
            EXPECT_EQ(b->src_addr, c.src);
            EXPECT_EQ(b->dst_addr, c.dst);
            EXPECT_EQ(peek_w(0x802) | peek_w(0x20000), 0);
        } else {
            EXPECT_EQ(b->count_y, 0);
            EXPECT_EQ(b->dst_addr, c.dst + 4);
            EXPECT_EQ(peek_w(c.dst & 0xFFFFFF), 0xFFFF);
        }
    }
}

TEST_F(BlitterRegisters, NegativeSourceIncrementPicksTheNLoop) {
    // The N loop shifts its buffer right: with FXSR and skew 0 the word gets the first word read (a P
    // loop would give the second).
    poke_w(0x10002, 0xAAAA);
    poke_w(0x10000, 0x5555);
    Blit p{0x10002, 0x20000, -2, 0, 2, 0, 1, 1, 2, 3, 0x80};
    program(p);
    start(p);
    EXPECT_EQ(peek_w(0x20000), 0xAAAA);
    EXPECT_EQ(HWget_l(BLT + 0x24), 0x10000u);
}

} // namespace
