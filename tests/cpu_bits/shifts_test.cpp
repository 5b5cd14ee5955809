// Shifts and rotates: every kind, direction and size against a reference that shifts one place at a time,
// over all register counts 0-63 and the immediate counts 1-8; the memory word forms.
#include <cstdio>
#include <random>
#include <string>

#include "bits_fixture.h"

namespace {

enum Kind { AS, LS, ROX, RO };
const char *const kind_name[] = {"AS", "LS", "ROX", "RO"};

struct Ref {
    uint32_t r;
    bool c, v, x;
};

// The 68000 family's definition, one place per step: C is the last bit shifted out (0 for a count of 0,
// X for ROX), V records any change of the sign bit during ASL, X follows C except for ROL and ROR.
Ref reference(Kind k, bool left, int bits, uint32_t v, int cnt, bool x) {
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1, msb = 1u << (bits - 1);
    v &= mask;
    bool c = k == ROX ? x : false, ov = false;
    for (int i = 0; i < cnt; i++) {
        const bool top = v & msb, low = v & 1;
        switch (k) {
        case AS:
            if (left) {
                v = (v << 1) & mask;
                ov |= ((v & msb) != 0) != top;
            } else {
                v = (v >> 1) | (top ? msb : 0);
            }
            break;
        case LS:
            v = left ? (v << 1) & mask : v >> 1;
            break;
        case ROX:
            v = left ? ((v << 1) & mask) | x : (v >> 1) | (x ? msb : 0);
            break;
        case RO:
            v = left ? ((v << 1) & mask) | top : (v >> 1) | (low ? msb : 0);
            break;
        }
        c = left ? top : low;
        if (k != RO) x = c;
    }
    return {v, c, ov, x};
}

std::vector<uint32_t> operand_values(int size) {
    std::vector<uint32_t> vals;
    if (size == 0) {
        for (uint32_t v = 0; v < 256; v++)
            vals.push_back(v);
        return vals;
    }
    const int bits = size == 1 ? 16 : 32;
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : 0xFFFF;
    for (int i = 0; i < bits; i++) {
        vals.push_back(1u << i);
        vals.push_back(~(1u << i) & mask);
        vals.push_back((mask >> i) & mask); // ones below the top i bits
        vals.push_back((mask << i) & mask); // ones from bit i up
    }
    for (uint32_t p : {0u, 0x55555555u, 0xAAAAAAAAu, 0x80000001u, 0x7FFFFFFEu, 0x0F0F0F0Fu})
        vals.push_back(p & mask);
    std::mt19937 rng(0x5eed);
    for (int i = 0; i < 400; i++)
        vals.push_back(rng() & mask);
    return vals;
}

class ShiftsTest : public BitsTest {
  protected:
    // Runs the register form (count in D1 or in the opcode) on D2 for every value and returns the number
    // of mismatches, reporting the first few.
    int check(Kind k, bool left, int size, bool reg_count, int cnt) {
        const int bits = 8 << size;
        const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        const uint16_t op = (uint16_t)(0xE000 | ((reg_count ? 1 : cnt & 7) << 9) | (left << 8) | (size << 6) |
                                       (reg_count << 5) | (k << 3) | 2);
        load_words(CODE, {op});
        int bad = 0;
        for (uint32_t v : operand_values(size)) {
            for (bool x : {false, true}) {
                const uint32_t d1 = reg_count ? 0x13579BC0u | (uint32_t)cnt : 0x13579BC0u;
                const uint32_t d2 = (0xC3A5F00Fu & ~mask) | v;
                regs.d[1] = d1;
                regs.d[2] = d2;
                regflags.cznv = FLAGVAL_C | FLAGVAL_Z | FLAGVAL_N | FLAGVAL_V;
                regflags.x = x;
                regs.pc = CODE;
                step();
                const Ref e = reference(k, left, bits, v, cnt, x);
                const uint32_t r = regs.d[2] & mask;
                const bool ok = r == e.r && (regs.d[2] & ~mask) == (d2 & ~mask) && regs.d[1] == d1 &&
                                GET_CFLG() == e.c && GET_VFLG() == e.v && GET_ZFLG() == (e.r == 0) &&
                                GET_NFLG() == ((e.r >> (bits - 1)) & 1) && GET_XFLG() == e.x &&
                                regs.pc == CODE + 2;
                if (!ok && ++bad <= 5) {
                    char buf[200];
                    snprintf(buf, sizeof buf,
                             "%s%c.%c %s%d on %08x X=%d: got %08x C%d V%d Z%d N%d X%d, want %08x C%d V%d X%d",
                             kind_name[k], left ? 'L' : 'R', "BWL"[size], reg_count ? "D1=" : "#", cnt, v, x,
                             r, GET_CFLG(), GET_VFLG(), GET_ZFLG(), GET_NFLG(), GET_XFLG(), e.r, e.c, e.v,
                             e.x);
                    ADD_FAILURE() << buf;
                }
            }
        }
        return bad;
    }
};

TEST_F(ShiftsTest, RegisterCountsZeroTo63MatchTheReference) {
    for (int k = AS; k <= RO; k++)
        for (bool left : {false, true})
            for (int size = 0; size < 3; size++)
                for (int cnt = 0; cnt < 64; cnt++)
                    check((Kind)k, left, size, true, cnt);
}

TEST_F(ShiftsTest, ImmediateCountsOneToEightMatchTheReference) {
    for (int k = AS; k <= RO; k++)
        for (bool left : {false, true})
            for (int size = 0; size < 3; size++)
                for (int cnt = 1; cnt <= 8; cnt++)
                    check((Kind)k, left, size, false, cnt);
}

// The count register may be the shifted register: both are read before the write.
TEST_F(ShiftsTest, CountRegisterCanBeTheOperand) {
    regs.d[0] = 33;
    exec({0xE1A8}); // LSL.L D0,D0
    EXPECT_EQ(regs.d[0], 0u);
    EXPECT_EQ(ccr(), 0x04u); // Z; C = X = 0
    regs.d[0] = 64 + 0x12;   // low six bits 0x12 = 18
    exec({0xE0B8});          // ROR.L D0,D0
    EXPECT_EQ(regs.d[0], (82u >> 18) | (82u << 14));
}

struct MemCase {
    const char *name;
    uint16_t op; // memory form on (A0)
    uint16_t in;
    bool x;
    uint16_t out;
    uint32_t ccr; // X N Z V C
};

class MemShiftsTest : public PagedTest {};

TEST_F(MemShiftsTest, WordByOnePlace) {
    const MemCase cases[] = {
        {"ASL 4000", 0xE1D0, 0x4000, 0, 0x8000, 0x0A},    {"ASL C000", 0xE1D0, 0xC000, 0, 0x8000, 0x19},
        {"ASR 8001", 0xE0D0, 0x8001, 0, 0xC000, 0x19},    {"LSR 8001", 0xE2D0, 0x8001, 0, 0x4000, 0x11},
        {"LSL 8000", 0xE3D0, 0x8000, 0, 0x0000, 0x15},    {"ROXR X", 0xE4D0, 0x0000, 1, 0x8000, 0x08},
        {"ROXL X", 0xE5D0, 0x8000, 1, 0x0001, 0x11},      {"ROR keeps X", 0xE6D0, 0x0001, 0, 0x8000, 0x09},
        {"ROL keeps X", 0xE7D0, 0x8000, 1, 0x0001, 0x11},
    };
    for (const MemCase &c : cases) {
        SCOPED_TRACE(c.name);
        regs.a[0] = 0x10000;
        poke_w(0x10000, c.in);
        set_ccr(c.x, 1, 1, 1, 1);
        exec({c.op});
        EXPECT_EQ(peek_w(0x10000), c.out);
        EXPECT_EQ(ccr(), c.ccr);
        EXPECT_EQ(regs.pc, CODE + 2);
    }
    // Every kind against the reference on a spread of words.
    std::mt19937 rng(7);
    for (int k = AS; k <= RO; k++)
        for (int left = 0; left < 2; left++)
            for (int i = 0; i < 64; i++) {
                const uint16_t v = (uint16_t)rng();
                const bool x = i & 1;
                regs.a[0] = 0x10000;
                poke_w(0x10000, v);
                set_ccr(x, 0, 0, 0, 0);
                exec({(uint16_t)(0xE0D0 | (k << 9) | (left << 8))});
                const Ref e = reference((Kind)k, left, 16, v, 1, x);
                ASSERT_EQ(peek_w(0x10000), e.r) << kind_name[k] << left << " " << v;
                ASSERT_EQ(GET_CFLG(), e.c);
                ASSERT_EQ(GET_VFLG(), e.v);
                ASSERT_EQ(GET_XFLG(), e.x);
            }
}

TEST_F(MemShiftsTest, AddressingModes) {
    // (A7)+ and -(A7) step by 2 like every address register; an odd address is accepted.
    regs.a[7] = 0x10001;
    poke_w(0x10001, 0x0002);
    exec({0xE2DF}); // LSR.W (A7)+
    EXPECT_EQ(peek_w(0x10001), 0x0001);
    EXPECT_EQ(regs.a[7], 0x10003u);
    regs.a[7] = 0x10010;
    poke_w(0x1000E, 0x0001);
    exec({0xE3E7}); // LSL.W -(A7)
    EXPECT_EQ(peek_w(0x1000E), 0x0002);
    EXPECT_EQ(regs.a[7], 0x1000Eu);
    // (d16,A1), (xxx).W, (xxx).L and (d8,A2,D3.W) read their words in order and end past them.
    regs.a[1] = 0x10100;
    poke_w(0x100F0, 0x0100);
    exec({0xE1E9, 0xFFF0}); // ASL.W (-16,A1)
    EXPECT_EQ(peek_w(0x100F0), 0x0200);
    EXPECT_EQ(regs.pc, CODE + 4);
    poke_w(0x7F00, 0x0003);
    exec({0xE2F8, 0x7F00}); // LSR.W (0x7F00).W
    EXPECT_EQ(peek_w(0x7F00), 0x0001);
    EXPECT_EQ(regs.pc, CODE + 4);
    poke_w(0x10200, 0x8000);
    exec({0xE7F9, 0x0001, 0x0200}); // ROL.W (0x10200).L
    EXPECT_EQ(peek_w(0x10200), 0x0001);
    EXPECT_EQ(regs.pc, CODE + 6);
    regs.a[2] = 0x10300;
    regs.d[3] = 0xFFFF0010;
    poke_w(0x10314, 0x0004);
    exec({0xE2F2, 0x3004}); // LSR.W (4,A2,D3.W)
    EXPECT_EQ(peek_w(0x10314), 0x0002);
    EXPECT_EQ(regs.pc, CODE + 4);
}

TEST_F(MemShiftsTest, ReadFaultLeavesRegisterWriteFaultReportsNextInstruction) {
    set_page(0x11000, 0, false);
    regs.a[0] = 0x11000;
    exec({0xE0D8}); // ASR.W (A0)+ on an invalid page
    EXPECT_EQ(at_vector(), 2);
    EXPECT_EQ(frame_pc(), CODE);
    EXPECT_EQ(regs.a[0], 0x11000u);

    set_page(0x11000, PAGE_WP);
    poke_w(0x11000, 0x8001);
    regs.a[0] = 0x11000;
    regs.a[7] = STACK_TOP;
    exec({0xE0D8});
    EXPECT_EQ(at_vector(), 2);
    EXPECT_EQ(frame_pc(), CODE + 2); // finished instruction, write pending
    EXPECT_EQ(frame_wb3d(), 0xC000u);
    EXPECT_EQ(regs.a[0], 0x11002u);
    EXPECT_EQ(peek_w(0x11000), 0x8001);
    EXPECT_EQ(ccr() & 0x1F, 0x19u); // X N C of the shift
}

} // namespace
