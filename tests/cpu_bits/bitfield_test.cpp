// Bit-field instructions on registers and memory: offsets and widths from the extension word or from
// registers (negative ones included), 5-byte spans, and fields across a page boundary whose second page
// refuses the write (written whole or not at all).
#include "bits_fixture.h"

namespace {

// Extension words: n = D register for the result or inserted value.
constexpr uint16_t ext_imm(int n, int off, int width) {
    return (uint16_t)((n << 12) | (off << 6) | (width & 31));
}
constexpr uint16_t ext_reg(int n, int off_reg, int width_reg) {
    return (uint16_t)((n << 12) | 0x800 | (off_reg << 6) | 0x20 | width_reg);
}

enum : uint16_t {
    BFTST = 0xE8C0,
    BFEXTU = 0xE9C0,
    BFCHG = 0xEAC0,
    BFEXTS = 0xEBC0,
    BFCLR = 0xECC0,
    BFFFO = 0xEDC0,
    BFSET = 0xEEC0,
    BFINS = 0xEFC0
};

struct RegCase {
    const char *name;
    uint16_t op, ext;
    uint32_t d0, d1, d2, d3; // D0 field register, D1 result/value, D2 offset, D3 width
    uint32_t d0_after, d1_after;
    uint32_t ccr; // N Z V C with X set before
};

class BitfieldTest : public PagedTest {};

TEST_F(BitfieldTest, RegisterForms) {
    const RegCase cases[] = {
        {"BFTST D0{0:0} all", BFTST, ext_imm(1, 0, 0), 0x80000000, 0, 0, 0, 0x80000000, 0, 0x18},
        {"BFTST D0{0:0} zero", BFTST, ext_imm(1, 0, 0), 0, 0, 0, 0, 0, 0, 0x14},
        {"BFEXTU wraps", BFEXTU, ext_imm(1, 28, 8), 0x1000000A, 0, 0, 0, 0x1000000A, 0xA1, 0x18},
        {"BFEXTS wraps", BFEXTS, ext_imm(1, 28, 8), 0x1000000A, 0, 0, 0, 0x1000000A, 0xFFFFFFA1, 0x18},
        {"BFEXTU offset reg 36", BFEXTU, ext_reg(1, 2, 3), 0x0F000000, 0, 36, 4, 0x0F000000, 0xF, 0x18},
        {"BFFFO offset reg 36", BFFFO, ext_reg(1, 2, 3), 0x02000000, 0, 36, 8, 0x02000000, 6, 0x10},
        {"BFFFO zero field", BFFFO, ext_reg(1, 2, 3), 0x00000000, 0, 36, 8, 0, 12, 0x14},
        {"BFFFO negative offset", BFFFO, ext_reg(1, 2, 3), 0x00000001, 0, (uint32_t)-4, 8, 1, 28 + 3, 0x10},
        {"BFCHG keeps outside", BFCHG, ext_imm(1, 4, 8), 0x12345678, 0, 0, 0, 0x1DC45678, 0, 0x10},
        {"BFCLR wraps", BFCLR, ext_imm(1, 30, 4), 0xFFFFFFFF, 0, 0, 0, 0x3FFFFFFC, 0, 0x18},
        {"BFSET width reg 0 is 32", BFSET, ext_reg(1, 2, 3), 0x00000000, 0, 5, 0, 0xFFFFFFFF, 0, 0x14},
        {"BFINS flags from value", BFINS, ext_imm(1, 0, 8), 0x00FFFFFF, 0xFFFFFF80, 0, 0, 0x80FFFFFF,
         0xFFFFFF80, 0x18},
        {"BFINS low bits only", BFINS, ext_imm(1, 16, 4), 0xFFFFFFFF, 0x00000005, 0, 0, 0xFFFF5FFF, 5, 0x10},
        {"BFINS n equals r", BFINS, ext_imm(0, 8, 8), 0x000000AB, 0, 0, 0, 0x00AB00AB, 0, 0x18},
    };
    for (const RegCase &c : cases) {
        SCOPED_TRACE(c.name);
        regs.d[0] = c.d0;
        regs.d[1] = c.d1;
        regs.d[2] = c.d2;
        regs.d[3] = c.d3;
        set_ccr(1, 0, 0, 1, 1);
        exec({c.op, c.ext});
        EXPECT_EQ(regs.d[0], c.d0_after);
        EXPECT_EQ(regs.d[1], c.d1_after);
        EXPECT_EQ(ccr(), c.ccr);
        EXPECT_EQ(regs.pc, CODE + 4);
    }
}

struct MemCase {
    const char *name;
    uint16_t op, ext;
    int32_t offset;                     // in D2
    uint32_t width;                     // in D3
    uint32_t d1;                        // value to insert
    std::vector<uint8_t> before, after; // bytes from 0x10FF8
    uint32_t d1_after;
    uint32_t ccr;
};

// EA is (A0) = 0x10FFC throughout; offsets in D2 reach before it.
TEST_F(BitfieldTest, MemoryFieldsWithRegisterOffsets) {
    const std::vector<uint8_t> ones(12, 0xFF), zeros(12, 0x00);
    const MemCase cases[] = {
        {"offset -1 is the last bit before",
         BFCLR | 0x10,
         ext_reg(1, 2, 3),
         -1,
         1,
         0,
         ones,
         {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0,
         0x18},
        {"offset -9 two bytes down",
         BFSET | 0x10,
         ext_reg(1, 2, 3),
         -9,
         1,
         0,
         zeros,
         {0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         0x14},
        {"5-byte span, CHG",
         BFCHG | 0x10,
         ext_reg(1, 2, 3),
         7,
         32,
         0,
         {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0},
         {0, 0, 0, 0, 0x13, 0xCB, 0xA9, 0x87, 0x64, 0, 0, 0},
         0,
         0x10},
        {"5-byte span, INS",
         BFINS | 0x10,
         ext_reg(1, 2, 3),
         -25,
         32,
         0xDEADBEEF,
         zeros,
         {0x01, 0xBD, 0x5B, 0x7D, 0xDE, 0, 0, 0, 0, 0, 0, 0},
         0xDEADBEEF,
         0x18},
        {"EXTS at negative offset",
         BFEXTS | 0x10,
         ext_reg(1, 2, 3),
         -12,
         8,
         0,
         {0, 0, 0x0F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0x0F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0},
         0xFFFFFFFF,
         0x18},
        {"FFO adds the full offset",
         BFFFO | 0x10,
         ext_reg(1, 2, 3),
         36,
         8,
         0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0},
         38,
         0x10},
        {"FFO zero field", BFFFO | 0x10, ext_reg(1, 2, 3), -3, 6, 0, zeros, zeros, (uint32_t)-3 + 6, 0x14},
    };
    for (const MemCase &c : cases) {
        SCOPED_TRACE(c.name);
        load(0x10FF8, c.before);
        regs.a[0] = 0x10FFC;
        regs.d[1] = c.d1;
        regs.d[2] = (uint32_t)c.offset;
        regs.d[3] = c.width;
        set_ccr(1, 0, 0, 1, 1);
        exec({c.op, c.ext});
        std::vector<uint8_t> got(12);
        for (int i = 0; i < 12; i++)
            got[i] = peek_b(0x10FF8 + i);
        EXPECT_EQ(got, c.after);
        EXPECT_EQ(regs.d[1], c.d1_after);
        EXPECT_EQ(ccr(), c.ccr);
        EXPECT_EQ(regs.pc, CODE + 4);
    }
}

TEST_F(BitfieldTest, MemoryAddressingModes) {
    load(0x10000, {0x00, 0xA5, 0x00, 0x00});
    regs.a[1] = 0x0FF00;
    exec({BFEXTU | 0x29, ext_imm(4, 8, 8), 0x0100}); // BFEXTU (0x100,A1){8:8},D4
    EXPECT_EQ(regs.d[4], 0xA5u);
    EXPECT_EQ(regs.pc, CODE + 6);
    exec({BFEXTU | 0x39, ext_imm(4, 12, 4), 0x0001, 0x0000}); // BFEXTU (0x10000).L{12:4},D4
    EXPECT_EQ(regs.d[4], 0x5u);
    EXPECT_EQ(regs.pc, CODE + 8);
    poke_b(CODE + 4 + 0x40, 0xC0);
    exec({BFTST | 0x3A, ext_imm(0, 0, 2), 0x0040}); // BFTST (0x40,PC){0:2}: base is PC + 4
    EXPECT_EQ(ccr() & 0xC, 0x8u);
    EXPECT_EQ(regs.pc, CODE + 6);
    regs.a[2] = 0x10000;
    regs.d[5] = 1;
    exec({BFSET | 0x32, ext_imm(0, 0, 8), 0x5802}); // BFSET (2,A2,D5.L){0:8}
    EXPECT_EQ(peek_b(0x10003), 0xFF);
    EXPECT_EQ(regs.pc, CODE + 6);
}

// A field across 0x11000 whose second page is write-protected: the fault comes before any byte is
// written, and the restart after the page is made writable completes the instruction once.
TEST_F(BitfieldTest, TwoPageFieldIsWrittenWholeOrNotAtAll) {
    struct Case {
        const char *name;
        uint16_t op;
        uint32_t a0;
        int off, width;
        uint32_t ccr_after; // X N Z V C
    };
    const Case cases[] = {
        {"CHG, long split across the pages", BFCHG | 0x10, 0x10FFE, 7, 32, 0x10},
        {"CHG, trailing byte on the second page", BFCHG | 0x10, 0x10FFC, 1, 32, 0x10},
        {"CLR, word then byte", BFCLR | 0x10, 0x10FFE, 4, 16, 0x18},
        {"SET, word split", BFSET | 0x10, 0x10FFF, 2, 7, 0x10},
        {"INS, long split", BFINS | 0x10, 0x10FFD, 3, 28, 0x10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_page(0x10000, 0);
        set_page(0x11000, PAGE_WP);
        for (uint32_t a = 0x10FF8; a < 0x11008; a++)
            poke_b(a, 0xF0 ^ (uint8_t)a);
        std::vector<uint8_t> before(16);
        for (int i = 0; i < 16; i++)
            before[i] = peek_b(0x10FF8 + i);
        regs.a[7] = STACK_TOP;
        regs.a[0] = c.a0;
        regs.d[1] = 0x5A5A5A5;
        set_ccr(1, 0, 1, 1, 1);
        const uint16_t ext = ext_imm(1, c.off, c.width);
        exec({c.op, ext});
        ASSERT_EQ(at_vector(), 2);
        EXPECT_EQ(frame_pc(), CODE);
        EXPECT_EQ(frame_addr(), 0x11000u);
        EXPECT_EQ(frame_ssw() & 0x100, 0u) << "a write fault";
        EXPECT_EQ(frame_wb3s(), 0u) << "no pending write-back";
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(peek_b(0x10FF8 + i), before[i]) << "byte " << i;

        set_page(0x11000, 0);
        return_from_frame();
        step();
        EXPECT_EQ(regs.pc, CODE + 4);
        EXPECT_EQ(ccr(), c.ccr_after);
        // Bits of the field as the instruction defines them; all others unchanged.
        const uint32_t first = c.a0 - 0x10FF8;
        for (int bit = 0; bit < 128; bit++) {
            const uint8_t old = (before[bit / 8] >> (7 - bit % 8)) & 1;
            const uint8_t now = (peek_b(0x10FF8 + bit / 8) >> (7 - bit % 8)) & 1;
            const int pos = bit - (int)(first * 8) - c.off; // position inside the field
            uint8_t want = old;
            if (pos >= 0 && pos < c.width) {
                if (c.op == (BFCHG | 0x10))
                    want = old ^ 1;
                else if (c.op == (BFCLR | 0x10))
                    want = 0;
                else if (c.op == (BFSET | 0x10))
                    want = 1;
                else
                    want = (0x5A5A5A5u >> (c.width - 1 - pos)) & 1;
            }
            EXPECT_EQ(now, want) << "bit " << bit;
        }
    }
}

// Without translation the physical map decides: a field that runs from the end of ST-RAM into the ROM
// is refused before its RAM bytes are touched.
class BitfieldPhysTest : public BitsTest {};

TEST_F(BitfieldPhysTest, FieldRunningIntoRomIsNotWritten) {
    poke_w(0xDFFFFE, 0x1234);
    regs.a[0] = 0xDFFFFE;
    exec({BFSET | 0x10, ext_imm(0, 0, 24)}); // BFSET (A0){0:24}
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(frame_pc(), CODE);
    EXPECT_EQ(frame_addr(), 0xE00000u);
    EXPECT_EQ(peek_w(0xDFFFFE), 0x1234);
}

} // namespace
