// The handlers' support routines: indexed and memory-indirect addresses, bit fields, long multiply and
// divide, MOVEC.
#include "loop_support.h"

#include <cstring>

#include "cpu/instructions/anatomy.h"
#include "cpu/mmu.h"

using SupportTest = LoopTest;

// Each row starts the PC at 0x1102, just past where the extension word would be, because
// get_disp_ea_020 takes that word as an argument. A row passes only if the address is right and
// the PC has moved over exactly the displacement words that the format calls for.
TEST_F(SupportTest, IndexedAddress) {
    struct Case {
        const char *name;
        uint32_t base;
        uint16_t ext;
        std::vector<uint16_t> words; // displacement words after the extension word
        // For 0x3B26 the pointer is fetched first: 0x2000 + 0x1000 = 0x3000 holds 0x5000, then
        // index 0x40 and outer displacement 8 give 0x5048. For 0x3B23 the index goes in before the
        // fetch: 0x3000 + 0x40 = 0x3040 holds 0x6000, and 0x10000 is added to that.
        uint32_t ea;
        uint32_t pc_advance;
    };
    // D1 = 0xFFFF (a word index of -1), A2 = 0x100, D3 = 0x20 (0x40 at scale 2). Long at 0x3000 = 0x5000, at
    // 0x3040 = 0x6000.
    const Case cases[] = {
        {"brief, word index -1 scaled by 4", 0x2000, 0x1410, {}, 0x2000 + 0x10 - 4, 0},
        {"brief, long index A2 scaled by 8, negative disp", 0x2000, 0xAEFE, {}, 0x2000 - 2 + 0x800, 0},
        {"brief, long index D1", 0x2000, 0x1800, {}, 0x2000 + 0xFFFF, 0},
        {"full, base and index suppressed, long disp", 0x2000, 0x11F0, {0x0012, 0x3456}, 0x00123456, 4},
        {"full, word base disp, no indirection", 0x2000, 0x3B20, {0xFFF0}, 0x2000 - 0x10 + 0x40, 2},
        {"full, memory indirect post-indexed, word outer",
         0x2000,
         0x3B26,
         {0x1000, 0x0008},
         0x5000 + 8 + 0x40,
         4},
        {"full, memory indirect pre-indexed, long outer",
         0x3000,
         0x3B23,
         {0x0000, 0x0001, 0x0000},
         0x6000 + 0x10000,
         6},
        {"full, memory indirect, index suppressed, no disps", 0x3000, 0x0151, {}, 0x5000, 0},
        {"full, reserved 4: no memory access", 0x2000, 0x3B24, {0x0004}, 0x2000 + 4 + 0x40, 2},
    };
    // The upper half is zero, so the same register is -1 as a word index and +0xFFFF as a long
    // one; a mix-up of the two sizes changes the address.
    regs.d[1] = 0xFFFF;
    regs.a[2] = 0x100;
    regs.d[3] = 0x20;
    poke_l(0x3000, 0x5000);
    poke_l(0x3040, 0x6000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load_words(0x1102, c.words);
        regs.pc = 0x1102;
        EXPECT_EQ(get_disp_ea_020(c.base, c.ext), c.ea);
        EXPECT_EQ(regs.pc, 0x1102 + c.pc_advance);
    }
    // A word displacement at an odd address across a page boundary.
    regs.d[0] = 0;
    // This has to come after the table: the byte poked at 0x3000 replaces the top byte of the
    // pointer that the memory-indirect rows fetch.
    poke_b(0x2FFF, 0x01);
    poke_b(0x3000, 0x02);
    regs.pc = 0x2FFF;
    EXPECT_EQ(get_disp_ea_020(0, 0x01A0), 0x0102u); // base suppressed, word base disp, D0.W index 0
    EXPECT_EQ(regs.pc, 0x3001u);
}

// The handlers compute the brief format and the full format without memory indirection themselves: for
// every such extension word they give the address and consume the words that get_disp_ea_020 does.
TEST_F(SupportTest, InlineIndexedAgreesWithTheFullRoutine) {
    // The data registers have 1 in their upper half and a low half from 0x8000 up, so word and
    // long indexes differ. The address registers are large enough that a scale of 8 wraps past 32
    // bits.
    for (int r = 0; r < 8; r++) {
        regs.d[r] = 0x00018000u + 0x1111u * r; // negative as a word index
        regs.a[r] = 0x7FFF0000u | (0x1357u * r);
    }
    // The counter is wider than the extension word; a 16-bit one could never exceed 0xFFFF and the
    // loop would not end.
    for (uint32_t ext = 0; ext <= 0xFFFF; ext++) {
        // Skips words with bit 8 set and a nonzero low three bits. 0x0007 (brief) and 0x0100
        // (full, no indirection) stay in, 0x0101 drops out; so does the reserved value 4.
        if ((ext & 0x107) > 0x100) continue;
        // Two words are the longest base displacement, so the last one is never part of it. 0x8765
        // is negative as a word, which exercises sign extension.
        load_words(0x1100, {(uint16_t)ext, 0x8765, 0x4321, 0x0ABC});
        regs.pc = 0x1102;
        const uint32_t want = get_disp_ea_020(0x2000, ext), want_ip = regs.pc;
        // The inline routine reads through ip, starting on the extension word itself, while the
        // full one started just past it; both must stop at the same next word. The PC is moved
        // elsewhere so that the two cannot be confused.
        regs.pc = 0x1000;
        uint32_t ip = 0x1100;
        const uint32_t got = ea::indexed(0x2000, ip);
        if (got != want || ip != want_ip) {
            ADD_FAILURE() << std::hex << "extension word 0x" << ext << ": address 0x" << got << " (want 0x" << want
                          << "), next word at 0x" << ip << " (want 0x" << want_ip << ")";
            // One report is enough: a systematic error would otherwise fail for thousands of
            // extension words.
            break;
        }
    }
}

// Reference: bit i of the field is bit (offset + i) counted from the top of the byte at `base`.
static uint32_t field_of(const uint8_t *mem, int offset, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; i++) {
        const int bit = offset + i;
        // Bits are numbered from the most significant down, hence 7 - (bit & 7). Offset 6 with
        // width 4 takes bits 6 and 7 of the first byte, then bits 0 and 1 of the second.
        v = (v << 1) | ((mem[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    return v;
}

TEST_F(SupportTest, BitFieldsEveryOffsetAndWidth) {
    constexpr uint32_t ADDR = 0x3000;
    uint8_t before[8], expect[8];
    for (int offset = 0; offset < 8; offset++)
        for (int width = 1; width <= 32; width++) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " width " << width);
            for (int i = 0; i < 8; i++)
                before[i] = (uint8_t)(0x5A ^ (i * 0x3B) ^ (offset * 7) ^ width);
            // Loading one byte early makes before[0] a guard and before[1] the byte at ADDR. The
            // widest span is 7 + 32 = 39 bits, or five bytes, so before[6] and before[7] guard the
            // far end.
            load(ADDR - 1, std::vector<uint8_t>(before, before + 8));
            // The same array goes to the read and then to the write, so put_bitfield must follow
            // get_bitfield with the same address, offset and width.
            uint32_t keep[2] = {0, 0};
            const uint32_t got = get_bitfield(ADDR, keep, offset, width);
            // The field comes back in the top bits of the result; width 4 needs a shift by 28.
            // Bits below the field are not checked.
            EXPECT_EQ(got >> (32 - width), field_of(before + 1, offset, width));

            // Insert the complement: only the field's bits change, no byte outside the span is written.
            const uint32_t value =
                ~field_of(before + 1, offset, width) & (width == 32 ? ~0u : (1u << width) - 1);
            put_bitfield(ADDR, keep, value, offset, width);
            std::memcpy(expect, before, 8);
            // Inserting the complement equals toggling each bit of the field. The extra 8 steps
            // over the guard byte: offset 3, width 4 toggles 0x10, 0x08, 0x04 and 0x02 in
            // expect[1].
            for (int i = 0; i < width; i++) {
                const int bit = offset + i + 8;
                expect[bit >> 3] ^= (uint8_t)(0x80 >> (bit & 7));
            }
            for (int i = 0; i < 8; i++)
                EXPECT_EQ(peek_b(ADDR - 1 + i), expect[i]) << "byte " << i - 1;
        }
}

TEST_F(SupportTest, BitFieldNegativeOffsetUsesLowBitsOnly) {
    // The caller has already moved the address by offset >> 3; -3 is bit 5 of that byte.
    load(0x3000, {0xFF, 0x00});
    uint32_t keep[2];
    // In two's complement -3 & 7 is 5, which is where the field starts.
    EXPECT_EQ(get_bitfield(0x3000, keep, -3, 4) >> 28, 0xEu); // bits 5-7 of 0xFF, bit 0 of 0x00
}

TEST_F(SupportTest, LongMultiply) {
    struct Case {
        const char *name;
        // Bits 14-12 name Dl, bit 11 selects signed, bit 10 the 64-bit product and bits 2-0 Dh. So
        // 0x1C02 is a signed 64-bit multiply into D2:D1.
        uint16_t ext; // Dl = D1, Dh = D2 unless the row says otherwise
        uint32_t dl, src;
        // The 32-bit rows expect D2 to keep its fill value, since that form has no high result.
        uint32_t out_l, out_h;
        // V means that the product does not fit 32 bits: signed 0x40000000 x 2 leaves 0x80000000,
        // so N and V give 8 + 2 = 0xA. The 64-bit rows take N and Z from the whole product.
        uint32_t nzvc; // N 8, Z 4, V 2, C 1
    };
    const Case cases[] = {
        {"MULU.L 32: 0x10000 squared overflows to 0", 0x1002, 0x10000, 0x10000, 0, 0xD2D2D2D2, 0x6},
        {"MULS.L 32: 0x10000 squared overflows to 0", 0x1802, 0x10000, 0x10000, 0, 0xD2D2D2D2, 0x6},
        {"MULU.L 32: high bit of the low half is N", 0x1002, 0xFFFF, 0x10000, 0xFFFF0000, 0xD2D2D2D2, 0x8},
        {"MULS.L 32: -1 x -1", 0x1802, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0xD2D2D2D2, 0x0},
        {"MULS.L 32: 0x40000000 x 2 overflows", 0x1802, 0x40000000, 2, 0x80000000, 0xD2D2D2D2, 0xA},
        {"MULS.L 32: -0x8000 x 0x10000 fits", 0x1802, 0xFFFF8000, 0x10000, 0x80000000, 0xD2D2D2D2, 0x8},
        {"MULS.L 32: overflow with a positive low half", 0x1802, 0x7FFFFFFF, 3, 0x7FFFFFFD, 0xD2D2D2D2, 0x2},
        {"MULU.L 64: N is bit 63", 0x1402, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000001, 0xFFFFFFFE, 0x8},
        {"MULS.L 64: -2 x 3", 0x1C02, 0xFFFFFFFE, 3, 0xFFFFFFFA, 0xFFFFFFFF, 0x8},
        {"MULS.L 64: zero", 0x1C02, 0, 0x12345678, 0, 0, 0x4},
        {"MULU.L 64: Dh = Dl keeps the low half", 0x1401, 0x10000, 0x30000, 0x00000000, 0x00000000, 0x0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        regs.d[1] = c.dl;
        regs.d[2] = 0xD2D2D2D2;
        regflags.x = 1;
        // All flags go in set, so a flag that a row expects clear has to be cleared by the
        // multiply, while X must survive it.
        SET_CZNV(1, 1, 1, 1);
        m68k_mull(0x4C00, c.src, c.ext);
        EXPECT_EQ(regs.d[1], c.out_l);
        // With Dh = Dl, D2 takes no part. There the product is 0x3:00000000, and D1 ending as 0
        // rather than 3 shows that the low half wins; Z stays clear because the high half is not
        // zero.
        if ((c.ext & 7) == 2) {
            EXPECT_EQ(regs.d[2], c.out_h);
        }
        EXPECT_EQ(GET_NFLG() << 3 | GET_ZFLG() << 2 | GET_VFLG() << 1 | GET_CFLG(), c.nzvc);
        EXPECT_EQ(GET_XFLG(), 1u);
    }
}

TEST_F(SupportTest, LongDivide) {
    struct Case {
        const char *name;
        uint16_t ext; // Dq = D1, Dr = D2 unless the row says otherwise
        // With bit 10 of the extension word set, the dividend is the 64-bit Dr:Dq; otherwise it is
        // Dq alone and the old Dr does not enter the division.
        uint32_t dq, dr, divisor;
        uint32_t out_q, out_r;
        uint32_t nzvc; // flags start as Z set, others clear
    };
    const Case cases[] = {
        {"DIVUL.L 100 / 7", 0x1002, 100, 0xEEEE, 7, 14, 2, 0x0},
        {"DIVU.L with Dr = Dq keeps the quotient", 0x1001, 100, 0xEEEE, 7, 14, 0xEEEE, 0x0},
        {"DIVSL.L -7 / 2", 0x1802, 0xFFFFFFF9, 0, 2, 0xFFFFFFFD, 0xFFFFFFFF, 0x8},
        {"DIVUL.L 0 / 5", 0x1002, 0, 0x1234, 5, 0, 0, 0x4},
        {"DIVU.L 64: 0x1:00000000 / 2", 0x1402, 0, 1, 2, 0x80000000, 0, 0x8},
        {"DIVU.L 64: quotient too large", 0x1402, 0, 1, 1, 0, 1, 0xE},
        {"DIVS.L 64: -2^63 / -1", 0x1C02, 0, 0x80000000, 0xFFFFFFFF, 0, 0x80000000, 0xE},
        {"DIVS.L 64: quotient -2^31 fits", 0x1C02, 0x80000000, 0xFFFFFFFF, 1, 0x80000000, 0, 0x8},
        {"DIVS.L 64: quotient 2^31 does not", 0x1C02, 0x80000000, 0, 1, 0x80000000, 0, 0xE},
        {"DIVSL.L 32: -2^31 / -1", 0x1802, 0x80000000, 0x4444, 0xFFFFFFFF, 0x80000000, 0x4444, 0xE},
        {"DIVS.L 64: remainder takes the dividend's sign", 0x1C02, 0xFFFFFFF9, 0xFFFFFFFF, 2, 0xFFFFFFFD,
         0xFFFFFFFF, 0x8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        regs.d[1] = c.dq;
        regs.d[2] = c.dr;
        // Rows whose quotient does not fit expect N and V set, Z still set and both registers
        // unchanged. 0:80000000 / 1 is +2^31 and overflows as signed, while FFFFFFFF:80000000 / 1
        // is -2^31 and fits.
        SET_CZNV(1, 1, 0, 0);
        m68k_divl(0x4C40, c.divisor, c.ext, CODE);
        EXPECT_EQ(regs.d[1], c.out_q);
        EXPECT_EQ(regs.d[2], c.out_r);
        EXPECT_EQ(GET_NFLG() << 3 | GET_ZFLG() << 2 | GET_VFLG() << 1 | GET_CFLG(), c.nzvc);
    }
}

TEST_F(SupportTest, LongDivideByZero) {
    regs.d[1] = 100;
    regs.d[2] = 7;
    SET_CZNV(0, 1, 1, 0);
    // The PC already stands past the two-word instruction, while the last argument still gives its
    // start; the frame has to record both, the first as its PC and the second as its address.
    regs.pc = CODE + 4;
    m68k_divl(0x4C40, 0, 0x1402, CODE);
    EXPECT_EQ(regs.pc, VECTOR_STUBS + 4 * 5);
    const Frame f = frame_at(STACK_TOP - 12);
    // Format 2 in the top four bits and vector offset 0x14, which is 4 * 5. This format takes 12
    // bytes, hence STACK_TOP - 12.
    EXPECT_EQ(f.format_vector, 0x2014);
    EXPECT_EQ(f.pc, CODE + 4);
    EXPECT_EQ(f.address, CODE);
    EXPECT_EQ(regs.d[1], 100u);
    EXPECT_EQ(regs.d[2], 7u);
    EXPECT_TRUE(GET_ZFLG() && GET_NFLG());
}

TEST_F(SupportTest, MovecBothWays) {
    struct Case {
        int regno;
        // Inputs with many bits set expose which bits a register implements: 0x12345678 &
        // 0xFFFFE364 is 0x12344260. The TC row leaves bit 15 clear, so translation does not come
        // on in the middle of the test.
        uint32_t in, stored;
        uint32_t m68k_cpu_state::*field;
    };
    const Case cases[] = {
        {0x000, 0xFFFFFFFF, 7, &m68k_cpu_state::sfc},
        {0x001, 0xFFFFFFFD, 5, &m68k_cpu_state::dfc},
        {0x002, 0xFFFFFFFF, 0x80008000, &m68k_cpu_state::cacr},
        {0x003, 0x7FFF, 0x4000, &m68k_cpu_state::tc},
        {0x004, 0xFFFFFFFF, 0xFFFFE364, &m68k_cpu_state::itt0},
        {0x005, 0x12345678, 0x12344260, &m68k_cpu_state::itt1},
        {0x006, 0xFFFFFFFF, 0xFFFFE364, &m68k_cpu_state::dtt0},
        {0x007, 0xFFFFFFFF, 0xFFFFE364, &m68k_cpu_state::dtt1},
        {0x800, 0x12345678, 0x12345678, &m68k_cpu_state::usp},
        {0x801, 0x00020000, 0x00020000, &m68k_cpu_state::vbr},
        {0x802, 0xFFFFFFFF, 0xFC, &m68k_cpu_state::caar},
        {0x805, 0x12345678, 0x12345678, &m68k_cpu_state::mmusr},
        {0x806, 0x123456FF, 0x12345600, &m68k_cpu_state::urp},
        {0x807, 0xFFFFFFFF, 0xFFFFFF00, &m68k_cpu_state::srp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.regno);
        uint32_t v = c.in;
        EXPECT_TRUE(m68k_move2c(c.regno, &v));
        EXPECT_EQ(regs.*c.field, c.stored);
        // Cleared first, so that a read which stores nothing cannot pass on the value left from
        // the write.
        v = 0;
        EXPECT_TRUE(m68k_movec2(c.regno, &v));
        EXPECT_EQ(v, c.stored);
    }
    // The table leaves TC at 0x4000 and VBR at 0x20000 in the global CPU state, so both are put
    // back.
    mmu_set_tc(0);
    regs.vbr = 0;
}

TEST_F(SupportTest, MovecStackPointersFollowM) {
    enter(0x2000, 0x3000, 0x4000, 0x5000); // M = 0: A7 is the interrupt stack
    uint32_t v = 0x4444;
    EXPECT_TRUE(m68k_move2c(0x804, &v));
    EXPECT_EQ(regs.a[7], 0x4444u);
    v = 0x5555;
    // 0x803 is the master stack pointer, which is not live while M is clear: the write must go to
    // its saved copy and leave A7 alone.
    EXPECT_TRUE(m68k_move2c(0x803, &v));
    EXPECT_EQ(regs.a[7], 0x4444u);
    EXPECT_TRUE(m68k_movec2(0x803, &v));
    EXPECT_EQ(v, 0x5555u);

    regs.sr = 0x3000; // M = 1: A7 is the master stack
    // The switch stores A7 (0x4444) as the interrupt stack pointer and loads the saved 0x5555.
    MakeFromSR();
    EXPECT_EQ(regs.a[7], 0x5555u);
    // Changing A7 alone makes it differ from the saved master pointer, so the next read passes
    // only if it takes the live register.
    regs.a[7] = 0x5550;
    EXPECT_TRUE(m68k_movec2(0x803, &v));
    EXPECT_EQ(v, 0x5550u);
    EXPECT_TRUE(m68k_movec2(0x804, &v));
    EXPECT_EQ(v, 0x4444u);
}

TEST_F(SupportTest, MovecUnassignedNumber) {
    for (int regno : {0x008, 0x808, 0xFFF}) {
        SCOPED_TRACE(regno);
        // Each exception pushes a frame, so A7 is reset for every number to keep the frame at
        // STACK_TOP - 8.
        regs.a[7] = STACK_TOP;
        regs.pc = CODE; // the handler has not moved past the MOVEC
        uint32_t v = 0x1234;
        EXPECT_FALSE(m68k_move2c(regno, &v));
        // Vector 4 is the illegal instruction exception; its frame is 8 bytes long and holds the
        // address of the MOVEC itself.
        EXPECT_EQ(regs.pc, VECTOR_STUBS + 4 * 4);
        EXPECT_EQ(frame_at(STACK_TOP - 8).pc, CODE);
        regs.pc = CODE;
        EXPECT_FALSE(m68k_movec2(regno, &v));
        // A refused read must leave the caller's value as it was.
        EXPECT_EQ(v, 0x1234u);
        EXPECT_EQ(regs.pc, VECTOR_STUBS + 4 * 4);
    }
}
