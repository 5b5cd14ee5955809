// CHK2 and CMP2, CAS and CAS2, MOVES in every function code, and CALLM/RTM.
#include "bits_fixture.h"

namespace {

// Runs single instructions against operands placed in memory at 0x10000 and above, then checks
// registers, flags, memory and PC, or the exception frame when the instruction is expected to
// trap. put and get take the operand size as a code (0 byte, 1 word, otherwise long), so 1 << size
// is the operand's length in bytes for the three codes. Tests that provoke page faults change a
// page's attributes with set_page first. A taken exception leaves a frame on the stack, so A7 is
// put back to STACK_TOP before another trap is provoked and its frame read.
class ExtrasTest : public PagedTest {
  protected:
    void put(int size, uint32_t addr, uint32_t v) {
        if (size == 0)
            poke_b(addr, (uint8_t)v);
        else if (size == 1)
            poke_w(addr, (uint16_t)v);
        else
            poke_l(addr, v);
    }
    uint32_t get(int size, uint32_t addr) const {
        return size == 0 ? peek_b(addr) : size == 1 ? peek_w(addr) : peek_l(addr);
    }
};

// One bounds pair and the value compared with it. areg selects A2 instead of D2 as the compared
// register; z and c are the flags expected afterwards. z means the value equals a bound, c that it
// lies outside the pair.
struct BoundsCase {
    const char *name;
    int size;
    bool areg;
    uint32_t lo, hi, value;
    bool z, c;
};

// The same compare has to serve signed and unsigned pairs. When lo is above hi as an unsigned
// number, the range wraps: with 0xF0 and 0x10, 0x00 is inside and 0x20 is outside. A data register
// is compared in the operand size, so 0x1234FF15 counts as 0x15 for a byte. An address register is
// compared in 32 bits with sign-extended bounds, so 0x00018000 lies outside 0xFFFF8000 to
// 0x00007FFF.
TEST_F(ExtrasTest, Cmp2Bounds) {
    const BoundsCase cases[] = {
        {"byte inside", 0, false, 0x10, 0x20, 0x1234FF15, false, false},
        {"word at signed lower bound", 1, false, 0x8000, 0x7FFF, 0x00008000, true, false},
        {"address register compares 32 bits", 1, true, 0x8000, 0x7FFF, 0x00018000, false, true},
        {"long signed pair", 2, false, 0xFFFFFFF0, 0x00000010, 0xFFFFFFF5, false, false},
        {"equal to upper", 0, false, 0x10, 0x20, 0x20, true, false},
        {"below lower", 0, false, 0x10, 0x20, 0x0F, false, true},
        {"unsigned pair inside", 0, false, 0x10, 0xF0, 0x15, false, false},
        {"unsigned pair below", 0, false, 0x10, 0xF0, 0x05, false, true},
        {"unsigned pair above", 0, false, 0x10, 0xF0, 0xF5, false, true},
        {"unsigned pair at upper", 0, false, 0x10, 0xF0, 0xF0, true, false},
        {"wrapping pair inside", 0, false, 0xF0, 0x10, 0x00, false, false},
        {"wrapping pair outside", 0, false, 0xF0, 0x10, 0x20, false, true},
        {"address register, byte bounds sign-extended", 0, true, 0x10, 0x20, 0xFFFFFF15, false, true},
        {"address register, byte bounds inside", 0, true, 0xF0, 0x10, 0xFFFFFFF8, false, false},
        {"word unsigned pair", 1, false, 0x1000, 0xF000, 0x8000, false, false},
    };
    for (const BoundsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t step = 1u << c.size;
        put(c.size, 0x10000, c.lo);
        // The upper bound follows the lower one directly, so its offset is the operand size: 1, 2
        // or 4 bytes.
        put(c.size, 0x10000 + step, c.hi);
        regs.a[0] = 0x10000;
        if (c.areg)
            regs.a[2] = c.value;
        else
            regs.d[2] = c.value;
        // Z and C start as the opposite of what is expected, so an instruction that leaves either
        // of them alone fails the case. X, N and V start set, which lets the 0x1A mask below show
        // that they survive.
        set_ccr(1, 1, !c.z, 1, !c.c);
        // The size code goes into bits 9 and 10, giving 0x00D0, 0x02D0 and 0x04D0. In the
        // extension word bit 15 picks the address register and the next three bits hold register
        // number 2.
        exec({(uint16_t)(0x00D0 | (c.size << 9)), (uint16_t)((c.areg ? 0xA000 : 0x2000))}); // CMP2 (A0),R2
        EXPECT_EQ(regs.pc, CODE + 4);
        EXPECT_EQ(GET_ZFLG(), c.z);
        EXPECT_EQ(GET_CFLG(), c.c);
        EXPECT_EQ(ccr() & 0x1A, 0x1Au) << "X, N and V are kept";
    }
}

// Bit 11 of the extension word (0x0800) turns CMP2 into CHK2, which traps when C is set. The frame
// holds two addresses: the PC to resume at, after the instruction, and the address of the
// instruction that trapped.
TEST_F(ExtrasTest, Chk2TrapsWithFormatTwoFrame) {
    poke_l(0x10000, 0);
    poke_l(0x10004, 100);
    regs.a[0] = 0x10000;
    regs.d[1] = 101;
    set_ccr(0, 1, 1, 1, 0);
    exec({0x04D0, 0x1800}); // CHK2.L (A0),D1
    EXPECT_EQ(at_vector(), 6);
    EXPECT_EQ(frame_format(), 2u);
    EXPECT_EQ(frame_pc(), CODE + 4);
    EXPECT_EQ(frame_addr(), CODE);
    EXPECT_EQ(frame_sr() & 0x1F, 0x0Bu); // N V kept, Z clear, C set

    // The displacement form is one word longer, so the stacked PC has to move to CODE + 6 and
    // cannot be a fixed offset from the opcode.
    regs.a[7] = STACK_TOP;
    exec({0x04E8, 0x1800, 0x0000}); // CHK2.L (0,A0),D1
    EXPECT_EQ(at_vector(), 6);
    EXPECT_EQ(frame_pc(), CODE + 6);

    regs.a[7] = STACK_TOP;
    regs.d[1] = 100;
    exec({0x04D0, 0x1800}); // at the upper bound: no trap
    EXPECT_EQ(regs.pc, CODE + 4);
    EXPECT_TRUE(GET_ZFLG());
}

// The extension word 0x0040 names D1 as Du and D0 as Dc. The first CAS succeeds and leaves
// 0xCAFEF00D in memory while D0 keeps its old value, so the same instruction run again takes the
// mismatch path.
TEST_F(ExtrasTest, Cas) {
    // Equal: memory gets Du, Z set; different: Dc gets memory, flags of memory - Dc.
    regs.a[0] = 0x10000;
    poke_l(0x10000, 0x12345678);
    regs.d[0] = 0x12345678;
    regs.d[1] = 0xCAFEF00D;
    exec({0x0ED0, 0x0040}); // CAS.L D0,D1,(A0)
    EXPECT_EQ(peek_l(0x10000), 0xCAFEF00Du);
    EXPECT_EQ(ccr(), 0x04u);
    EXPECT_EQ(regs.d[0], 0x12345678u);
    set_ccr(1, 0, 0, 0, 0);
    exec({0x0ED0, 0x0040});
    EXPECT_EQ(regs.d[0], 0xCAFEF00Du);
    EXPECT_EQ(peek_l(0x10000), 0xCAFEF00Du);
    EXPECT_EQ(ccr(), 0x18u); // 0xCAFEF00D - 0x12345678: N, no borrow; X kept

    // Byte: only the low bytes count.
    poke_b(0x10000, 0x33);
    regs.d[0] = 0xFFFFFF33;
    regs.d[1] = 0x000000AA;
    exec({0x0AD0, 0x0040}); // CAS.B D0,D1,(A0)
    EXPECT_EQ(peek_b(0x10000), 0xAA);
    // Memory now holds 0xAA, so this byte compare fails. The load into Dc replaces the low byte
    // and keeps the upper three.
    regs.d[0] = 0xFFFFFF00;
    exec({0x0AD0, 0x0040});
    EXPECT_EQ(regs.d[0], 0xFFFFFFAAu);

    // (An)+ steps whatever the outcome and writes at the old address; -(A7) steps by 2 for a byte.
    regs.a[0] = 0x10000;
    poke_w(0x10000, 0x1111);
    regs.d[0] = 0x1111;
    regs.d[1] = 0x2222;
    exec({0x0CD8, 0x0040}); // CAS.W D0,D1,(A0)+
    EXPECT_EQ(regs.a[0], 0x10002u);
    EXPECT_EQ(peek_w(0x10000), 0x2222);
    // The word at 0x10002 is still 0xF00D from the long CAS at the top, which differs from D0's
    // 0x1111. This is the mismatch case of the postincrement.
    exec({0x0CD8, 0x0040});
    EXPECT_EQ(regs.a[0], 0x10004u);
    regs.a[7] = 0x10012;
    poke_b(0x10010, 0x44);
    regs.d[0] = 0x44;
    exec({0x0AE7, 0x0040}); // CAS.B D0,D1,-(A7)
    EXPECT_EQ(regs.a[7], 0x10010u);
    EXPECT_EQ(peek_b(0x10010), 0x22);
}

// The page can be read but not written, so the compare completes, Z is set and A0 has stepped
// before the store fails. Restarting would step A0 twice; the frame therefore points past the
// instruction and carries the unwritten word as pending write-back data.
TEST_F(ExtrasTest, CasWriteFaultReportsFinishedInstruction) {
    set_page(0x11000, PAGE_WP);
    regs.a[0] = 0x11000;
    poke_w(0x11000, 0x1234);
    regs.d[0] = 0x1234;
    regs.d[1] = 0x5678;
    exec({0x0CD8, 0x0040}); // CAS.W D0,D1,(A0)+
    EXPECT_EQ(at_vector(), 2);
    EXPECT_EQ(frame_pc(), CODE + 4);
    EXPECT_EQ(frame_wb3d(), 0x5678u);
    EXPECT_EQ(regs.a[0], 0x11002u);
    EXPECT_TRUE(GET_ZFLG());
}

// CAS2.L D0:D1,D2:D3,(A0):(A1) and the word form.
TEST_F(ExtrasTest, Cas2) {
    // Each extension word describes one operand: bit 15 and the three bits below it give the
    // address register, bits 6 to 8 Du and bits 0 to 2 Dc. 0x8080 is thus A0, D2, D0 and 0x90C1 is
    // A1, D3, D1.
    const std::vector<uint16_t> cas2l = {0x0EFC, 0x8080, 0x90C1};
    auto setup = [&](uint32_t m1, uint32_t m2) {
        regs.a[0] = 0x10000;
        regs.a[1] = 0x10100;
        poke_l(0x10000, m1);
        poke_l(0x10100, m2);
        regs.d[0] = 0x100;
        regs.d[1] = 0x200;
        regs.d[2] = 0xAAAA;
        regs.d[3] = 0xBBBB;
        set_ccr(1, 1, 0, 1, 1);
    };
    // Both compares match, so both stores happen. X stays set from setup and Z is set, giving
    // 0x14.
    setup(0x100, 0x200);
    exec(cas2l);
    EXPECT_EQ(peek_l(0x10000), 0xAAAAu);
    EXPECT_EQ(peek_l(0x10100), 0xBBBBu);
    EXPECT_EQ(ccr(), 0x14u);
    EXPECT_EQ(regs.d[0], 0x100u);
    EXPECT_EQ(regs.d[1], 0x200u);
    EXPECT_EQ(regs.pc, CODE + 6);

    // A mismatch in one operand prevents both stores. 0xFF - 0x100 is negative with a borrow, so N
    // and C join the kept X: 0x19.
    setup(0x0FF, 0x200); // first differs: flags of 0xFF - 0x100
    exec(cas2l);
    EXPECT_EQ(peek_l(0x10000), 0x0FFu);
    EXPECT_EQ(peek_l(0x10100), 0x200u);
    EXPECT_EQ(regs.d[0], 0x0FFu);
    EXPECT_EQ(regs.d[1], 0x200u);
    EXPECT_EQ(ccr(), 0x19u);

    // The first pair is equal, so the flags come from the second compare. 0x300 - 0x200 is
    // positive without a borrow, leaving just X: 0x10.
    setup(0x100, 0x300); // second differs: flags of 0x300 - 0x200
    exec(cas2l);
    EXPECT_EQ(peek_l(0x10000), 0x100u);
    EXPECT_EQ(peek_l(0x10100), 0x300u);
    EXPECT_EQ(regs.d[0], 0x100u);
    EXPECT_EQ(regs.d[1], 0x300u);
    EXPECT_EQ(ccr(), 0x10u);

    // Word form with both compare fields D0 and addresses in data registers D4, D5: D0 ends with m1.
    regs.d[4] = 0x10000;
    regs.d[5] = 0x10100;
    poke_w(0x10000, 0x1111);
    poke_w(0x10100, 0x2222);
    regs.d[0] = 0xFFFF0000;
    // D0's low word 0 matches neither operand. Both memory words are destined for D0, and 0x1111
    // from the first operand must be the one that remains; the upper word 0xFFFF is untouched.
    exec({0x0CFC, 0x4080, 0x50C0});
    EXPECT_EQ(regs.d[0], 0xFFFF1111u);
    EXPECT_EQ(peek_w(0x10000), 0x1111);
}

// Both compares match, but the second store is not permitted. The first long must not be written
// before that is known: with 0xAAAA already stored, the restarted instruction would compare it
// with 0x100 and fail to swap. wb3s is 0 because no write-back is left pending.
TEST_F(ExtrasTest, Cas2SecondPageProtectedWritesNothingAndRestarts) {
    set_page(0x11000, PAGE_WP);
    regs.a[0] = 0x10FFC;
    regs.a[1] = 0x11000;
    poke_l(0x10FFC, 0x100);
    poke_l(0x11000, 0x200);
    regs.d[0] = 0x100;
    regs.d[1] = 0x200;
    regs.d[2] = 0xAAAA;
    regs.d[3] = 0xBBBB;
    exec({0x0EFC, 0x8080, 0x90C1});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(frame_pc(), CODE);
    EXPECT_EQ(frame_addr(), 0x11000u);
    EXPECT_EQ(frame_wb3s(), 0u);
    EXPECT_EQ(peek_l(0x10FFC), 0x100u);
    EXPECT_EQ(peek_l(0x11000), 0x200u);

    // Makes the page writable, as a fault handler would, and reruns the instruction from the
    // stacked PC. The opcode words are still at CODE, so a plain step is enough.
    set_page(0x11000, 0);
    return_from_frame();
    step();
    EXPECT_EQ(regs.pc, CODE + 6);
    EXPECT_TRUE(GET_ZFLG()) << "swapped";
    EXPECT_EQ(peek_l(0x10FFC), 0xAAAAu);
    EXPECT_EQ(peek_l(0x11000), 0xBBBBu);
    EXPECT_EQ(regs.d[0], 0x100u);
    EXPECT_EQ(regs.d[1], 0x200u);
}

// MOVES.L (A0),D0 and MOVES.L D0,(A0) with every function code against a supervisor-only page, a
// write-protected page and a region that only the program space translates (ITT0).
TEST_F(ExtrasTest, MovesEachFunctionCode) {
    constexpr uint32_t SUPER = 0x12000, WP = 0x13000, PROG = 0x01000000;
    set_page(SUPER, PAGE_SUPER);
    set_page(WP, PAGE_WP);
    regs.itt0 = 0x0100C000; // 0x01xxxxxx, both privileges, instruction accesses only
    struct Target {
        uint32_t addr;
        // Indexed by function code. Codes 4 to 7 are the supervisor half, and 2 and 6 are the user
        // and supervisor program spaces.
        bool read_ok[8], write_ok[8];
    };
    const Target targets[] = {
        {SUPER, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}},
        {WP, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {PROG, {0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0, 1, 0}},
    };
    for (const Target &t : targets) {
        for (uint32_t fc = 0; fc < 8; fc++) {
            SCOPED_TRACE(testing::Message() << std::hex << t.addr << " fc " << fc);
            // Drops translations cached by the previous pass, so each access is checked under its
            // own function code.
            flush();
            poke_l(t.addr, 0x600DF00D);
            regs.a[0] = t.addr;
            regs.a[7] = STACK_TOP;
            regs.sfc = regs.dfc = fc;
            regs.d[0] = 0xDEAD;
            exec({0x0E90, 0x0000}); // MOVES.L (A0),D0
            if (t.read_ok[fc]) {
                EXPECT_EQ(regs.pc, CODE + 4);
                EXPECT_EQ(regs.d[0], 0x600DF00Du);
            } else {
                EXPECT_EQ(at_vector(), 2);
                EXPECT_EQ(frame_pc(), CODE);
                EXPECT_EQ(regs.d[0], 0xDEADu);
            }
            flush();
            regs.a[7] = STACK_TOP;
            regs.d[0] = 0x12345678;
            exec({0x0E90, 0x0800}); // MOVES.L D0,(A0)
            if (t.write_ok[fc]) {
                EXPECT_EQ(regs.pc, CODE + 4);
                EXPECT_EQ(peek_l(t.addr), 0x12345678u);
            } else {
                EXPECT_EQ(at_vector(), 2);
                EXPECT_EQ(frame_pc(), CODE + 4) << "final write: the frame reports the next instruction";
                EXPECT_EQ(frame_wb3d(), 0x12345678u);
                EXPECT_EQ(peek_l(t.addr), 0x600DF00Du);
            }
        }
    }
}

// A7 is loaded before S is cleared, because in user mode A7 names the user stack. The store must
// not reach memory even though the page is writable.
TEST_F(ExtrasTest, MovesFromUserModeIsPrivilegeViolation) {
    regs.a[7] = STACK_TOP;
    regs.usp = 0x9000;
    regs.sr = 0x0000;
    MakeFromSR();
    regs.a[0] = 0x10000;
    poke_l(0x10000, 0x11111111);
    regs.d[0] = 0x22222222;
    exec({0x0E90, 0x0800}); // MOVES.L D0,(A0)
    EXPECT_EQ(at_vector(), 8);
    EXPECT_EQ(frame_pc(), CODE);
    EXPECT_EQ(peek_l(0x10000), 0x11111111u);
    EXPECT_EQ(regs.a[0], 0x10000u);
}

TEST_F(ExtrasTest, MovesOperandsAndRegisterUpdates) {
    regs.sfc = regs.dfc = 5;
    regs.a[0] = 0x10000;
    poke_b(0x10000, 0x80);
    // A byte loaded into an address register is sign-extended to 32 bits, whereas the word load
    // into D1 below replaces just the low half.
    exec({0x0E10, 0x9000}); // MOVES.B (A0),A1
    EXPECT_EQ(regs.a[1], 0xFFFFFF80u);
    regs.d[1] = 0xAAAA5555;
    poke_w(0x10000, 0x1234);
    exec({0x0E50, 0x1000}); // MOVES.W (A0),D1
    EXPECT_EQ(regs.d[1], 0xAAAA1234u);
    regs.a[7] = 0x10000;
    exec({0x0E1F, 0x0000}); // MOVES.B (A7)+,D0
    EXPECT_EQ(regs.a[7], 0x10002u);
    exec({0x0E27, 0x0800}); // MOVES.B D0,-(A7)
    EXPECT_EQ(regs.a[7], 0x10000u);
    regs.a[0] = 0x10021;
    // The stored byte is A0 before the increment: 0x21, not 0x22.
    exec({0x0E18, 0x8800}); // MOVES.B A0,(A0)+
    EXPECT_EQ(peek_b(0x10021), 0x21);
    EXPECT_EQ(regs.a[0], 0x10022u);
    regs.a[0] = 0x10040;
    poke_l(0x10040, 0xCAFEBABE);
    // The loaded value and the increment both target A0, and the loaded value must win.
    exec({0x0E98, 0x8000}); // MOVES.L (A0)+,A0
    EXPECT_EQ(regs.a[0], 0xCAFEBABEu);
    poke_l(0x10080, 0x01020304);
    exec({0x0EB9, 0x2000, 0x0001, 0x0080}); // MOVES.L (0x10080).L,D2
    EXPECT_EQ(regs.d[2], 0x01020304u);
    EXPECT_EQ(regs.pc, CODE + 8);
}

TEST_F(ExtrasTest, CallmAndRtmAreIllegalAtTheirOwnAddress) {
    for (uint16_t op : {(uint16_t)0x06D0, (uint16_t)0x06C0, (uint16_t)0x06C8, (uint16_t)0x06D8}) {
        SCOPED_TRACE(op);
        regs.a[7] = STACK_TOP;
        regs.a[0] = 0x10000;
        regs.d[0] = 0x1234;
        set_ccr(1, 0, 1, 0, 1);
        // A0 and D0 are the registers these opcodes name; their values and the flags must be the
        // same after the trap as before it.
        exec({op, 0x0000});
        EXPECT_EQ(at_vector(), 4);
        EXPECT_EQ(frame_pc(), CODE);
        EXPECT_EQ(frame_sr() & 0x1F, 0x15u);
        EXPECT_EQ(regs.a[0], 0x10000u);
        EXPECT_EQ(regs.d[0], 0x1234u);
    }
}

} // namespace
