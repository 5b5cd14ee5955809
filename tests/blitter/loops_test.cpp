// The blit loops: every HOP, OP and direction against a plain loop written here, over random RAM
// fixtures; the loops' corner cases with hand-computed words; bus errors and the state they leave; blits
// through the 0xFF000000 mirror of the I/O area.
#include <random>

#include "blitter_fixture.h"

namespace {

// Reference accesses go through mem.at, which throws outside this window, so the random addresses
// and steps below have to stay inside it.
constexpr uint32_t AREA = 0x40000, AREA_SIZE = 0x8000;

// The blit as a plain loop over a copy of the fixture area, one access at a time.
struct Reference {
    uint16_t ht[16], m1, m2, m3;
    bool nfsr, fxsr;
    uint16_t cx, cy;
    int hop, op, line, skew;
    int16_t row, row_step, sx, sy, dx, dy;
    uint32_t src, dst;
    std::vector<uint8_t> mem;

    // Words are put together from bytes, high byte first, so odd addresses work as well; the odd
    // source and destination steps need that.
    uint16_t rd(uint32_t a) const { return (uint16_t)(mem.at(a - AREA) << 8 | mem.at(a + 1 - AREA)); }
    void wr(uint32_t a, uint16_t v) {
        mem.at(a - AREA) = (uint8_t)(v >> 8);
        mem.at(a + 1 - AREA) = (uint8_t)v;
    }
    // The four bits of op are a truth table: bit 0 is the result for s=1 d=1, bit 1 for s=1 d=0,
    // bit 2 for s=0 d=1, bit 3 for both 0. Op 6 has bits 1 and 2, which is XOR. The return type
    // cuts off the high bits that ~ sets after promotion to int.
    static uint16_t logic(int op, uint16_t s, uint16_t d) {
        switch (op) {
        case 0:
            return 0;
        case 1:
            return s & d;
        case 2:
            return s & ~d;
        case 3:
            return s;
        case 4:
            return ~s & d;
        case 5:
            return d;
        case 6:
            return s ^ d;
        case 7:
            return s | d;
        case 8:
            return ~(s | d);
        case 9:
            return ~(s ^ d);
        case 10:
            return ~d;
        case 11:
            return s | ~d;
        case 12:
            return ~s;
        case 13:
            return ~s | d;
        case 14:
            return ~(s & d);
        default:
            return 0xFFFF;
        }
    }
    // Advances src, dst, row and cy in place, so that afterwards they can be compared with the
    // blitter's own registers.
    void run() {
        const bool neg = sx < 0, reads = hop >= 2;
        const int s = skew & 15;
        if (hop & 1) {
            row = (line & 0x20) ? s : (line & 15);
            row_step = dy < 0 ? -1 : 1;
        }
        // Lives across lines: the first word of a line is combined with the last source word of
        // the line before.
        uint32_t buf = 0;
        auto read = [&] {
            if (!reads) return;
            const uint32_t w = rd(src);
            // The earlier word stays to the left of the new one when going up and to its right
            // when going down, so one right shift serves both directions. Upward with skew 8,
            // 0x1234 then 0x5678 give 0x12345678 >> 8, whose low word is 0x3456.
            buf = neg ? (buf >> 16) | (w << 16) : (buf << 16) | w;
        };
        auto word = [&](uint16_t m) {
            const uint16_t d = rd(dst);
            const uint16_t shifted = (uint16_t)(buf >> s);
            const uint16_t S = hop == 0   ? 0xFFFF
                               : hop == 1 ? ht[row]
                               : hop == 2 ? shifted
                                          : shifted & ht[row];
            // Mask bits that are set take the result of the operation, clear ones keep the old
            // destination.
            wr(dst, (uint16_t)((logic(op, S, d) & m) | (d & ~m)));
        };
        do {
            // The extra read fills the other half of the buffer before the first word is drawn.
            if (fxsr) {
                read();
                src += sx;
            }
            read();
            word(m1);
            // cx is promoted to int, so 0 and 1 give a negative limit and no pass; a count of 0
            // draws one word like a count of 1.
            for (int i = 0; i < cx - 2; i++) {
                src += sx;
                dst += dx;
                read();
                word(m2);
            }
            if (cx >= 2) {
                dst += dx;
                if (!nfsr) {
                    src += sx;
                    read();
                } else {
                    // NFSR leaves out both the last read and its address step, but the buffer
                    // still moves on, with zeros coming in. Upward with skew 4, 0x1234 leaves
                    // 0x4000 for the last word.
                    buf = neg ? buf >> 16 : buf << 16;
                }
                word(m3);
            }
            src += sy;
            dst += dy;
            // The mask wraps in both directions: 15 + 1 gives 0, and 0 - 1 gives 15.
            if (hop & 1) row = (row + row_step) & 15;
            // Tested after the decrement, so a count of 0 wraps to 65,535 and draws 65,536 lines
            // in all.
            cy--;
        } while (cy != 0);
    }
};

class BlitLoops : public BlitterTest {};

TEST_F(BlitLoops, EveryLoopMatchesThePlainLoop) {
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(20261226);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The doubled 2 and -2 make the plain word step twice as likely. Step 0 counts as upward,
    // since the direction is taken from the sign.
    const int16_t steps_p[] = {0, 1, 2, 2, 4, 6}, steps_n[] = {-1, -2, -2, -4, -8};
    for (int dir = 0; dir < 2; dir++)
        for (int hop = 0; hop < 4; hop++)
            for (int op = 0; op < 16; op++)
                for (int round = 0; round < 12; round++) {
                    Reference r{};
                    r.mem.resize(AREA_SIZE);
                    for (size_t i = 0; i < AREA_SIZE; i += 4) {
                        const uint32_t v = rng();
                        std::memcpy(&r.mem[i], &v, 4);
                    }
                    for (uint16_t &h : r.ht)
                        h = (uint16_t)rng();
                    r.m1 = (uint16_t)rng(), r.m2 = (uint16_t)rng(), r.m3 = (uint16_t)rng();
                    r.cx = (uint16_t)pick(0, 4);
                    // Starts at 1, because 0 would mean 65,536 lines and leave the window.
                    r.cy = (uint16_t)pick(1, 4);
                    r.hop = hop, r.op = op;
                    r.skew = pick(0, 255);
                    r.line = pick(0, 63);
                    r.sx = dir ? steps_n[pick(0, 4)] : steps_p[pick(0, 5)];
                    // A line makes at most four source steps, so four lines move the source by at
                    // most 4 * (4 * 6 + 40) = 256 bytes up or 4 * (4 * 8 + 40) = 288 down, well
                    // inside the window.
                    r.sy = (int16_t)pick(-40, 40);
                    r.dx = (int16_t)(pick(0, 1) ? pick(-4, 4) : 2);
                    r.dy = (int16_t)pick(-40, 40);
                    r.src = AREA + 0x2000 + 2 * pick(0, 8);
                    // One round in four places the destination on top of the source, where a
                    // different order of reads and writes would change the result.
                    r.dst = AREA + (pick(0, 3) ? 0x5000 : 0x2010) + 2 * pick(0, 8); // sometimes overlapping
                    r.row = (int16_t)pick(0, 15), r.row_step = 1;

                    load(AREA, r.mem);
                    for (int i = 0; i < 16; i++)
                        HWput_w(BLT + 2 * i, r.ht[i]);
                    // Takes the start values now, because r.run() moves src, dst and cy.
                    Blit p{r.src,
                           r.dst,
                           r.sx,
                           r.sy,
                           r.dx,
                           r.dy,
                           r.cx,
                           r.cy,
                           (uint8_t)hop,
                           (uint8_t)op,
                           (uint8_t)r.skew,
                           r.m1,
                           r.m2,
                           r.m3,
                           (uint8_t)r.line};
                    program(p);
                    // Given the same random row on both sides, so a blit without halftone that
                    // touches the row state is noticed.
                    b->ht_row = r.row, b->ht_row_step = r.row_step;
                    r.nfsr = r.skew & 0x40, r.fxsr = r.skew & 0x80;
                    start(p);
                    r.run();

                    SCOPED_TRACE(testing::Message()
                                 << "hop " << hop << " op " << op << " sx " << r.sx << " sy " << r.sy
                                 << " dx " << r.dx << " dy " << r.dy << " cx " << r.cx << " skew " << std::hex
                                 << r.skew << " line " << r.line);
                    // The whole window is compared, so a stray write beside the destination fails
                    // as well.
                    ASSERT_EQ(std::vector<uint8_t>(MEMBaseDiff + AREA, MEMBaseDiff + AREA + AREA_SIZE),
                              r.mem);
                    ASSERT_EQ(b->src_addr, r.src);
                    ASSERT_EQ(b->dst_addr, r.dst);
                    ASSERT_EQ(b->count_y, 0);
                    ASSERT_EQ(b->ht_row, r.row);
                    ASSERT_EQ(b->ht_row_step, r.row_step);
                    ASSERT_FALSE(b->start_pending);
                }
}

// One blit with hand-computed destination words (dst 0x20000 upward, in steps of 2 bytes).
struct Pinned {
    const char *name;
    Blit blit;
    std::vector<uint16_t> source; // at 0x10000 upward
    std::vector<uint16_t> expect; // at 0x20000 upward
    // Empty leaves the halftone registers as an earlier case set them.
    std::vector<uint16_t> halftone = {};
    std::vector<uint16_t> dest = {}; // at 0x20000 before the blit
};

TEST_F(BlitLoops, PinnedWords) {
    // The numbers follow the field order of Blit; masks left out are 0xFFFF. A trailing 0 in
    // expect checks that the word after the blit stays untouched. In the downward case, 0x1234 is
    // read first and 0xABCD second, giving 0xABCD1234 >> 4 and so 0xD123.
    const Pinned cases[] = {
        {"count_x 0: one word, mask 1",
         {0x10000, 0x20000, 2, 0, 2, 8, 0, 1, 0, 15, 0, 0x000F, 0x00F0, 0x0F00},
         {},
         {0x000F, 0}},
        {"count_x 1",
         {0x10000, 0x20000, 2, 0, 2, 8, 1, 1, 0, 15, 0, 0x000F, 0x00F0, 0x0F00},
         {},
         {0x000F, 0}},
        {"count_x 2: masks 1 and 3",
         {0x10000, 0x20000, 2, 0, 2, 8, 2, 1, 0, 15, 0, 0x000F, 0x00F0, 0x0F00},
         {},
         {0x000F, 0x0F00, 0}},
        {"count_x 3",
         {0x10000, 0x20000, 2, 0, 2, 8, 3, 1, 0, 15, 0, 0x000F, 0x00F0, 0x0F00},
         {},
         {0x000F, 0x00F0, 0x0F00, 0}},
        {"NFSR with count_x 1 changes nothing",
         {0x10000, 0x20000, 2, 2, 2, 2, 1, 2, 2, 3, 0x48},
         {0x1234, 0x5678},
         {0x0012, 0x3456}},
        {"P, skew 0, NFSR: last word 0",
         {0x10000, 0x20000, 2, 0, 2, 0, 2, 1, 2, 3, 0x40},
         {0x1234, 0x5678},
         {0x1234, 0x0000}},
        {"P, skew 4, NFSR: last word keeps 4 bits",
         {0x10000, 0x20000, 2, 0, 2, 0, 2, 1, 2, 3, 0x44},
         {0x1234, 0x5678},
         {0x0123, 0x4000}},
        {"N, FXSR, count_x 1", {0x10002, 0x20000, -2, 0, 2, 0, 1, 1, 2, 3, 0x84}, {0xABCD, 0x1234}, {0xD123}},
        {"P, skew 8: line 2 combines with line 1's last word",
         {0x10000, 0x20000, 2, 2, 2, 2, 1, 2, 2, 3, 0x08},
         {0x1234, 0x5678},
         {0x0012, 0x3456}},
        {"P, skew 8, NFSR: the next line starts from 0",
         {0x10000, 0x20000, 2, 2, 2, 2, 2, 2, 2, 3, 0x48},
         {0x1234, 0x5678},
         {0x0012, 0x3400, 0x0056, 0x7800}},
        {"HOP 1: rows 9 and 10 with SMUDGE and skew 9",
         {0x10000, 0x20000, 2, 0, 2, 2, 1, 2, 1, 3, 0x09, 0xFFFF, 0xFFFF, 0xFFFF, 0x23},
         {},
         {0xA009, 0xA00A},
         {0xA000, 0xA001, 0xA002, 0xA003, 0xA004, 0xA005, 0xA006, 0xA007, 0xA008, 0xA009, 0xA00A, 0xA00B,
          0xA00C, 0xA00D, 0xA00E, 0xA00F}},
        {"HOP 3: source AND row",
         {0x10000, 0x20000, 2, 2, 2, 2, 1, 2, 3, 3, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0x01},
         {0x0FF0, 0xFFFF},
         {0x0AA0, 0x5555},
         {0, 0xAAAA, 0x5555, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"OP 6 on the destination, mask 1 half",
         {0x10000, 0x20000, 2, 0, 2, 0, 1, 1, 2, 6, 0, 0xFF00},
         {0xFFFF},
         {0xF05A},
         {},
         {0x0F5A}},
    };
    for (const Pinned &c : cases) {
        SCOPED_TRACE(c.name);
        // Both areas are cleared so that no word of the previous case can satisfy or spoil this
        // one; dest is loaded over the zeros.
        std::memset(MEMBaseDiff + 0x10000, 0, 0x20);
        std::memset(MEMBaseDiff + 0x20000, 0, 0x20);
        load_words(0x10000, c.source);
        load_words(0x20000, c.dest);
        for (size_t i = 0; i < c.halftone.size(); i++)
            HWput_w(BLT + 2 * (uint32_t)i, c.halftone[i]);
        program(c.blit);
        start(c.blit);
        for (size_t i = 0; i < c.expect.size(); i++)
            EXPECT_EQ(peek_w(0x20000 + 2 * (uint32_t)i), c.expect[i]) << "word " << i;
    }
}

TEST_F(BlitLoops, HalftoneRowsFollowADescendingDestination) {
    for (uint32_t i = 0; i < 16; i++)
        HWput_w(BLT + 2 * i, (uint16_t)(0xA000 + i));
    // Seven lines upward from 0x20100: rows 5, 4, 3, 2, 1, 0, 15.
    Blit p{0x10000, 0x20100, 2, 0, 2, -2, 1, 7, 1, 3, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0x05};
    program(p);
    start(p);
    const uint16_t rows[] = {5, 4, 3, 2, 1, 0, 15};
    for (uint32_t k = 0; k < 7; k++)
        EXPECT_EQ(peek_w(0x20100 - 2 * k), 0xA000 + rows[k]) << "line " << k;
    // Seven steps down from row 5 end at -2, which wraps to 14.
    EXPECT_EQ(b->ht_row, 14);
    EXPECT_EQ(b->ht_row_step, -1);
    EXPECT_EQ(HWget_b(BLT + 0x3C), 0x05) << "the line number is not advanced";
}

TEST_F(BlitLoops, LoopsWithoutSourceStillMoveTheSourceAddress) {
    // FXSR, one middle word and the last word: three source steps of -2, then the Y increment.
    for (uint16_t hop : {0, 1}) {
        // OP 15 gives all ones whatever the halftone holds, so both HOPs expect the same words.
        Blit p{0x10000, 0x20000, -2, 10, 2, 0, 3, 1, (uint8_t)hop, 15, 0x80};
        program(p);
        start(p);
        // 0x10000 - 3 * 2 + 10 = 0x10004.
        EXPECT_EQ(HWget_l(BLT + 0x24), 0x10004u);
        EXPECT_EQ(peek_w(0x20004), 0xFFFF);
    }
}

TEST_F(BlitLoops, ZeroSourceOpStillReadsEverySourceWord) {
    // HOP 2, OP 0: the destination receives zeros, and the source past FastRAM is still a bus error.
    poke_w(0x20000, 0xFFFF);
    Blit p{0x1FFFFFE, 0x20000, 2, 0, 2, 0, 2, 1, 2, 0, 0};
    program(p);
    EXPECT_EQ(faults([&] { start(p); }), 2);
    EXPECT_EQ(regs.mmu_fault_addr, 0x2000000u);
    EXPECT_EQ(regs.mmu_ssw, 0x140);
    // The first source word, the last one in FastRAM, was read without fault, so its zero was
    // stored before the second read failed.
    EXPECT_EQ(peek_w(0x20000), 0);
}

TEST_F(BlitLoops, DestinationNearPageZero) {
    // Lines at 0x802 (written), 0x800 (read, dropped) and 0x7FE (read in supervisor mode and dropped; in
    // user mode a bus error).
    for (int super : {1, 0}) {
        SCOPED_TRACE(super ? "supervisor" : "user");
        poke_w(0x802, 0x1111);
        poke_w(0x800, 0x2222);
        poke_w(0x7FE, 0x3333);
        Blit p{0x10000, 0x802, 2, 0, 2, -2, 1, 3, 0, 10, 0};
        program(p);
        // User mode is set just for the blit; the checks after it run in supervisor mode again.
        regs.s = (uint8_t)super;
        const int v = faults([&] { start(p); });
        regs.s = 1;
        EXPECT_EQ(peek_w(0x802), 0xEEEE);
        EXPECT_EQ(peek_w(0x800), 0x2222);
        EXPECT_EQ(peek_w(0x7FE), 0x3333);
        if (super) {
            EXPECT_EQ(v, 0);
            EXPECT_EQ(b->count_y, 0);
        } else {
            EXPECT_EQ(v, 2);
            EXPECT_EQ(regs.mmu_fault_addr, 0x7FEu);
            EXPECT_EQ(regs.mmu_ssw, 0x140);
            // Two of the three lines were completed, and the failed one still counts.
            EXPECT_EQ(b->count_y, 1);
            EXPECT_EQ(b->dst_addr, 0x7FEu);
        }
    }
}

// Each case gives the fault address and status word, then the lines left and both addresses at the
// moment of the fault. In these cases status 0x140 goes with a failed read and 0x40 with a failed
// write. In the first, words at 0x1FFFFFC and 0x1FFFFFE are drawn, then the read at 0x2000000
// fails with the destination already stepped twice, to 0x20004.
TEST_F(BlitLoops, BusErrorsLeaveTheBlitsProgress) {
    struct Case {
        const char *name;
        Blit blit;
        int super;
        uint32_t fault;
        uint16_t ssw;
        uint16_t count_y;
        uint32_t src, dst;
    } cases[] = {
        {"source beyond FastRAM",
         {0x1FFFFFC, 0x20000, 2, -6, 2, 0, 4, 2, 2, 3, 0},
         1,
         0x2000000,
         0x140,
         2,
         0x2000000,
         0x20004},
        {"odd source word at FastRAM's last byte",
         {0x1FFFFFE, 0x20000, 1, 0, 2, 0, 1, 1, 2, 3, 0x80},
         1,
         0x1FFFFFF,
         0x140,
         1,
         0x1FFFFFF,
         0x20000},
        {"odd destination word at FastRAM's last byte",
         {0x10000, 0x1FFFFFE, 2, 0, 1, 0, 2, 1, 0, 5, 0},
         1,
         0x1FFFFFF,
         0x140,
         1,
         0x10002,
         0x1FFFFFF},
        {"user-mode source at 0x400",
         {0x900, 0x20000, 2, -0x500, 2, 2, 1, 2, 2, 3, 0},
         0,
         0x400,
         0x140,
         1,
         0x400,
         0x20002},
        {"odd destination word at ST-RAM's last byte",
         {0x10000, 0xDFFFFE, 2, 0, 1, 0, 2, 1, 0, 5, 0},
         1,
         0xDFFFFF,
         0x40,
         1,
         0x10002,
         0xDFFFFF},
        {"ROM through the mirror",
         {0x10000, 0xFFE00000, 2, 0, 2, 0, 1, 1, 0, 15, 0},
         1,
         0xE00000,
         0x40,
         1,
         0x10000,
         0xFFE00000},
        {"unclaimed I/O word",
         {0xFFFF0000, 0x20000, 2, 0, 2, 0, 1, 1, 2, 3, 0},
         1,
         0xFF0000,
         0x140,
         1,
         0xFFFF0000,
         0x20000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(MEMBaseDiff + 0x1FFFF00, 0x77, 0x100);
        const uint8_t rom = peek_b(0xE00000);
        flush_phys_page_caches();
        program(c.blit);
        // A value no case expects, so a status word left from an earlier fault cannot pass.
        regs.mmu_ssw = 0x1234;
        regs.s = (uint8_t)c.super;
        // The user-mode case comes after a supervisor blit that read the same page-0 words.
        if (!c.super) {
            regs.s = 1;
            start(c.blit);
            EXPECT_EQ(b->count_y, 0);
            // The supervisor blit ran the Y count down to 0. The addresses are not written again:
            // the expected 0x400 and 0x20002 are one line on from the programmed ones.
            HWput_w(BLT + 0x38, c.blit.cy);
            regs.s = 0;
        }
        EXPECT_EQ(faults([&] { start(c.blit); }), 2);
        regs.s = 1;
        EXPECT_EQ(regs.mmu_fault_addr, c.fault);
        EXPECT_EQ(regs.mmu_ssw, c.ssw);
        EXPECT_EQ(b->count_y, c.count_y);
        EXPECT_EQ(b->src_addr, c.src);
        EXPECT_EQ(b->dst_addr, c.dst);
        EXPECT_TRUE(b->start_pending);
        // The OP 5 case does store into this word, but puts back the 0x7777 it read.
        EXPECT_EQ(peek_w(0x1FFFFFE), 0x7777) << "nothing written at FastRAM's end";
        EXPECT_EQ(peek_b(0xE00000), rom) << "nothing written into the ROM";
        // Drops the pending start, or the first word write of the next case's program() would
        // restart this blit.
        b->reset();
        EXPECT_FALSE(b->start_pending);
    }
}

TEST_F(BlitLoops, NextRegisterWriteRestartsAndYCountZeroDrawsAllLines) {
    // The source of the second line lies past FastRAM.
    for (uint32_t i = 0; i < 4; i++)
        poke_w(0x1FFFFF8 + 2 * i, (uint16_t)(0xC000 + i));
    Blit p{0x1FFFFFC, 0x20000, 2, 6, 2, 4, 2, 3, 2, 3, 0};
    program(p);
    EXPECT_EQ(faults([&] { start(p); }), 2);
    EXPECT_EQ(b->count_y, 2);
    EXPECT_EQ(peek_w(0x20000), 0xC002);

    // A long write of an address does not restart; the source moves back, the X count write restarts
    // the remaining two lines from the start copies.
    HWput_l(BLT + 0x24, 0x1FFFFF8);
    EXPECT_TRUE(b->start_pending);
    // This word write of the source Y increment is what restarts the blit. With -4 the second line
    // begins at 0x1FFFFF6, still in FastRAM.
    HWput_w(BLT + 0x22, (uint16_t)-4);
    EXPECT_FALSE(b->start_pending);
    EXPECT_EQ(b->count_y, 0);
    // The fault had left the destination at 0x20006, so new data at 0x20000 shows that the restart
    // began from the programmed address.
    EXPECT_EQ(peek_w(0x20000), 0xC000);
    EXPECT_EQ(peek_w(0x20002), 0xC001);

    // A Y count of 0 reached through a pending start draws 65,536 lines.
    std::memset(MEMBaseDiff + 0x100000, 0, 0x20002);
    HWput_l(BLT + 0x24, 0x2000000);
    HWput_l(BLT + 0x32, 0x100000);
    // One long write sets two word registers: both source increments become 0 here, and the next
    // line sets destination X to 0 and Y to 2.
    HWput_l(BLT + 0x20, 0);
    HWput_l(BLT + 0x2E, 2);
    HWput_w(BLT + 0x36, 1);
    HWput_w(BLT + 0x38, 1);
    HWput_w(BLT + 0x3A, 0x020F);
    // The source at 0x2000000 makes this start fail at once, which leaves it pending for the Y
    // count write below.
    EXPECT_EQ(faults([&] { HWput_b(BLT + 0x3C, 0x80); }), 2);
    HWput_l(BLT + 0x24, 0x30000);
    EXPECT_TRUE(b->start_pending);
    HWput_w(BLT + 0x38, 0);
    EXPECT_FALSE(b->start_pending);
    EXPECT_EQ(b->dst_addr, 0x100000u + 2 * 65536);
    EXPECT_EQ(peek_w(0x100000 + 2 * 65535), 0xFFFF);
    EXPECT_EQ(peek_w(0x100000 + 2 * 65536), 0);
}

TEST_F(BlitLoops, MirrorReachesDeviceRegisters) {
    // NOT D over three words of a device: each read from the bus, each written back.
    Blit p{0x10000, 0xFFFF8800, 2, 0, 2, 0, 3, 1, 0, 10, 0};
    program(p);
    start(p);
    // The device answers 0x1000, 0x1002 and 0x1004, whose complements are these words. The
    // addresses arrive without the mirror's top byte.
    EXPECT_EQ(device->writes, (std::vector<std::pair<uint32_t, uint16_t>>{
                                  {0xFF8800, 0xEFFF}, {0xFF8802, 0xEFFD}, {0xFF8804, 0xEFFB}}));
}

TEST_F(BlitLoops, BlitWritingItsOwnLineRegisterEnds) {
    // All ones into 0xFF8A3C three times: a start request each time, none nested, and the blit ends.
    Blit p{0x10000, 0xFFFF8A3C, 2, 0, 0, 0, 1, 3, 0, 15, 0};
    program(p);
    start(p);
    EXPECT_EQ(b->count_y, 0);
    EXPECT_FALSE(b->start_pending);
    // The bytes written were 0xFF and 0xFF: the line byte reads back without its two top bits, the
    // skew byte without bits 4 and 5.
    EXPECT_EQ(HWget_w(BLT + 0x3C), 0x3FCF);
    EXPECT_EQ(b->nfsr & b->fxsr, 1);
    // The first line ran before FXSR was set, so the extra step of 2 happens in lines two and
    // three.
    EXPECT_EQ(HWget_l(BLT + 0x24), 0x10000u + 2 * 2) << "FXSR, switched on by the blit, steps its source";
}

} // namespace
