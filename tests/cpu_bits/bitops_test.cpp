// Single-bit operations (bit numbers modulo 32 for a register, 8 for a byte; Z only) and MOVEP.
#include "bits_fixture.h"

namespace {

struct BitCase {
    const char *name;
    std::vector<uint16_t> words;
    uint32_t d0, d1, a0; // before
    uint8_t mem;         // byte at 0x10000 before
    uint32_t d0_after, a0_after;
    uint8_t mem_after;
    bool z;
    uint32_t len;
};

class BitopsTest : public PagedTest {};

TEST_F(BitopsTest, BitNumbersAndOperands) {
    const BitCase cases[] = {
        // Register operand: bit number mod 32.
        {"BTST #35,D0", {0x0800, 35}, 0x08, 0, 0, 0, 0x08, 0, 0, false, 4},
        {"BTST #35,D0 clear", {0x0800, 35}, 0xF7, 0, 0, 0, 0xF7, 0, 0, true, 4},
        {"BCHG D1,D0 0xFFFFFFE1", {0x0340}, 0, 0xFFFFFFE1, 0, 0, 0x2, 0, 0, true, 2},
        {"BSET D0,D0 33", {0x01C0}, 0x21, 0, 0, 0, 0x23, 0, 0, true, 2},
        {"BCLR #31,D0", {0x0880, 31}, 0x80000001, 0, 0, 0, 1, 0, 0, false, 4},
        // Memory byte: bit number mod 8; the extension word is read whole.
        {"BTST #35,(A0)", {0x0810, 35}, 0, 0, 0x10000, 0x08, 0, 0x10000, 0x08, false, 4},
        {"BTST #11,(A0)", {0x0810, 0xFF0B}, 0, 0, 0x10000, 0x00, 0, 0x10000, 0x00, true, 4},
        {"BSET D1,(A0) 0xFFFFFFE1", {0x03D0}, 0, 0xFFFFFFE1, 0x10000, 0x00, 0, 0x10000, 0x02, true, 2},
        {"BCHG #7,(A0)+", {0x0858, 7}, 0, 0, 0x10000, 0x80, 0, 0x10001, 0x00, false, 4},
        {"BCLR D1,-(A0)", {0x03A0}, 0, 4, 0x10001, 0x1F, 0, 0x10000, 0x0F, false, 2},
        {"BSET #0,(d16,A0)", {0x08E8, 0, 0x0010}, 0, 0, 0xFFF0, 0x00, 0, 0xFFF0, 0x01, true, 6},
    };
    for (const BitCase &c : cases) {
        SCOPED_TRACE(c.name);
        regs.d[0] = c.d0;
        regs.d[1] = c.d1;
        regs.a[0] = c.a0;
        poke_b(0x10000, c.mem);
        set_ccr(1, 1, !c.z, 1, 1);
        exec(c.words);
        EXPECT_EQ(regs.d[0], c.d0_after);
        EXPECT_EQ(regs.a[0], c.a0_after);
        EXPECT_EQ(peek_b(0x10000), c.mem_after);
        EXPECT_EQ(ccr(), 0x1Bu | (c.z ? 4u : 0u)); // only Z changes
        EXPECT_EQ(regs.pc, CODE + c.len);
    }
}

TEST_F(BitopsTest, StackPointerBytesStepByTwo) {
    regs.a[7] = 0x10000;
    poke_b(0x10000, 0x01);
    exec({0x031F}); // BTST D1,(A7)+ with D1 = 0
    EXPECT_EQ(regs.a[7], 0x10002u);
    EXPECT_FALSE(GET_ZFLG());
    exec({0x08E7, 0}); // BSET #0,-(A7)
    EXPECT_EQ(regs.a[7], 0x10000u);
    regs.a[0] = 0x10000;
    exec({0x0318}); // BTST D1,(A0)+
    EXPECT_EQ(regs.a[0], 0x10001u);
}

TEST_F(BitopsTest, ImmediateAndPcRelativeOperands) {
    exec({0x083C, 0x0002, 0x00FB}); // BTST #2,#0xFB
    EXPECT_TRUE(GET_ZFLG());
    EXPECT_EQ(regs.pc, CODE + 6);
    regs.d[3] = 0;
    exec({0x073C, 0x0001}); // BTST D3,#1
    EXPECT_FALSE(GET_ZFLG());
    EXPECT_EQ(regs.pc, CODE + 4);
    // BCHG #0,(d16,PC): base is the displacement word's address.
    poke_b(CODE + 4 + 0x20, 0x10);
    exec({0x087A, 0x0000, 0x0020});
    EXPECT_EQ(peek_b(CODE + 0x24), 0x11);
    EXPECT_EQ(regs.pc, CODE + 6);
    // BTST D0,(d8,PC,D1.L): base is the extension word's address.
    regs.d[0] = 4;
    regs.d[1] = 0x10;
    poke_b(CODE + 2 + 0x10 + 2, 0x10);
    exec({0x013B, 0x1802});
    EXPECT_FALSE(GET_ZFLG());
    EXPECT_EQ(regs.pc, CODE + 4);
}

TEST_F(BitopsTest, ReadFaultRestartsWriteFaultReportsNextInstruction) {
    set_page(0x11000, 0, false);
    regs.a[0] = 0x11000;
    exec({0x0398}); // BCLR D1,(A0)+
    EXPECT_EQ(at_vector(), 2);
    EXPECT_EQ(frame_pc(), CODE);
    EXPECT_EQ(regs.a[0], 0x11000u);

    set_page(0x11000, PAGE_WP);
    poke_b(0x11000, 0xFF);
    regs.d[1] = 3;
    regs.a[0] = 0x11000;
    regs.a[7] = STACK_TOP;
    set_ccr(0, 0, 1, 0, 0);
    exec({0x0398});
    EXPECT_EQ(at_vector(), 2);
    EXPECT_EQ(frame_pc(), CODE + 2);
    EXPECT_EQ(frame_wb3d(), 0xF7u);
    EXPECT_EQ(regs.a[0], 0x11001u);
    EXPECT_FALSE(GET_ZFLG());
    EXPECT_EQ(peek_b(0x11000), 0xFF);
}

TEST_F(BitopsTest, Movep) {
    // Stores: every second byte, most significant first; the bytes between are untouched.
    regs.a[0] = 0x10000;
    regs.d[0] = 0x12345678;
    poke_l(0x10000, 0xAAAAAAAA);
    set_ccr(1, 0, 1, 0, 1);
    exec({0x0188, 0x0000}); // MOVEP.W D0,(0,A0)
    EXPECT_EQ(peek_l(0x10000), 0x56AA78AAu);
    EXPECT_EQ(ccr(), 0x15u);
    EXPECT_EQ(regs.pc, CODE + 4);
    regs.a[1] = 0x10100;
    regs.d[1] = 0x11223344;
    exec({0x03C9, 0x0001}); // MOVEP.L D1,(1,A1)
    EXPECT_EQ(peek_l(0x10100), 0x00110022u);
    EXPECT_EQ(peek_l(0x10104), 0x00330044u);
    // Loads: Dx's upper word is kept by the word form.
    regs.a[2] = 0x10201;
    poke_b(0x10201, 0xAB);
    poke_b(0x10203, 0xCD);
    regs.d[3] = 0xFFFF0000;
    exec({0x070A, 0x0000}); // MOVEP.W (0,A2),D3
    EXPECT_EQ(regs.d[3], 0xFFFFABCDu);
    regs.a[3] = 0x10302;
    load(0x10300, {0x01, 0, 0x02, 0, 0x03, 0, 0x04});
    exec({0x094B, 0xFFFE}); // MOVEP.L (-2,A3),D4
    EXPECT_EQ(regs.d[4], 0x01020304u);
}

TEST_F(BitopsTest, MovepStoreFaultRestartsWithEarlierBytesWritten) {
    set_page(0x11000, PAGE_WP);
    regs.a[0] = 0x10FFC;
    regs.d[0] = 0x11223344;
    exec({0x01C8, 0x0000}); // MOVEP.L D0,(0,A0): A+4 is on the protected page
    EXPECT_EQ(at_vector(), 2);
    EXPECT_EQ(frame_pc(), CODE);
    EXPECT_EQ(peek_b(0x10FFC), 0x11);
    EXPECT_EQ(peek_b(0x10FFE), 0x22);
    EXPECT_EQ(peek_b(0x11000), 0x00);
    // A load that faults leaves Dx unchanged.
    set_page(0x11000, 0, false);
    regs.a[7] = STACK_TOP;
    regs.d[4] = 0x5A5A5A5A;
    exec({0x0948, 0x0000}); // MOVEP.L (0,A0),D4
    EXPECT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.d[4], 0x5A5A5A5Au);
}

} // namespace
