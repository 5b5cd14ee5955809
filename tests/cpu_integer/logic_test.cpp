// OR, AND, EOR, NOT, the immediate logic forms, TST, TAS, SWAP, EXT, EXG and the CCR/SR immediates.
#include "integer_cases.h"

using namespace integer;

namespace {

// Runs single instructions on the emulated CPU and compares the registers, condition codes, memory
// and exception frames they leave with literal values. Plain results are rows in the tables given
// to run_cases(). Faults, SR changes and privilege checks are driven by hand: set regs, call
// exec(), then look at at_vector() and the frame. The machine state in regs is shared, so a test
// that needs a fresh start part way through calls SetUp() again, and exec() calls with no SetUp()
// between them build on each other.
class Logic : public IntegerTest {};

TEST_F(Logic, Binary) {
    // A row reads: name, instruction words, registers before, CCR before, registers after, CCR
    // after, then memory before and after where it matters. Byte accesses through A7 step by 2 to
    // keep the stack even, while A6 steps by 1. A PC-relative operand counts from its extension
    // word, hence CODE + 2 + 0x10. In the indexed ANDI row the immediate comes before the
    // extension words, and the address is DATA + 0x10 + 1 * 4 = DATA + 0x14.
    run_cases({
        {"OR.B sets bit 7", {0x8001}, {{D0, 0x12345600}, {D1, 0x80}}, X | V | C, {{D0, 0x12345680}}, X | N},
        {"AND.W #0 low word only", {0xC67C, 0x0000}, {{D3, 0xFFFFFFFF}}, 0, {{D3, 0xFFFF0000}}, Z},
        {"AND.L #0", {0xC6BC, 0, 0}, {{D3, 0xFFFFFFFF}}, N, {{D3, 0}}, Z},
        {"EOR.L D2,D2", {0xB582}, {{D2, 0x80000001}}, N, {{D2, 0}}, Z},
        {"EOR.B D1,D0 roles", {0xB300}, {{D0, 0xFF0F}, {D1, 0xFFFF}}, 0, {{D0, 0xFFF0}}, N},
        {"OR.B upper bits ignored", {0x8001}, {{D0, 0x80000000}, {D1, 0}}, 0, {}, Z},
        {"OR.B (A7)+", {0x801F}, {{D0, 0}, {A7, DATA}}, 0, {{D0, 1}, {A7, DATA + 2}}, 0, {{DATA, {1}}}},
        {"OR.B (A6)+", {0x801E}, {{D0, 0}, {A6, DATA}}, 0, {{D0, 1}, {A6, DATA + 1}}, 0, {{DATA, {1}}}},
        {"AND.B D0,-(A7)",
         {0xC127},
         {{D0, 0x0F}, {A7, DATA + 2}},
         0,
         {{A7, DATA}},
         0,
         {{DATA, {0x3C}}},
         {{DATA, {0x0C}}}},
        {"OR.W (A0) odd",
         {0x8050},
         {{D0, 0x0001}, {A0, DATA + 1}},
         0,
         {{D0, 0x8001}},
         N,
         {{DATA + 1, {0x80, 0x00}}}},
        {"AND.L D0,(A0) odd",
         {0xC190},
         {{D0, 0x0000FFFF}, {A0, DATA + 1}},
         0,
         {},
         0,
         {{DATA + 1, {0x12, 0x34, 0x56, 0x78}}},
         {{DATA + 1, {0, 0, 0x56, 0x78}}}},
        {"OR.B #imm low byte", {0x803C, 0xFF01}, {{D0, 0}}, 0, {{D0, 1}}, 0},
        {"EOR.W D0,(d16,A0)",
         {0xB168, 0x0002},
         {{D0, 0xFFFF}, {A0, DATA}},
         0,
         {},
         Z,
         {{DATA + 2, {0xFF, 0xFF}}},
         {{DATA + 2, {0, 0}}}},
        {"AND.W (d16,PC)",
         {0xC07A, 0x0010},
         {{D0, 0xFF00}},
         0,
         {{D0, 0x1200}},
         0,
         {{CpuTest::CODE + 2 + 0x10, {0x12, 0x34}}}},
        {"ORI.B #1", {0x0000, 0x0001}, {{D0, 0xABCDEF80}}, X, {{D0, 0xABCDEF81}}, X | N},
        {"ORI.B #imm ignores high byte", {0x0000, 0xFF01}, {{D0, 0}}, 0, {{D0, 1}}, 0},
        {"ANDI.L #k,(A2)+",
         {0x029A, 0x0F0F, 0x0F0F},
         {{A2, DATA}},
         0,
         {{A2, DATA + 4}},
         0,
         {{DATA, {0xFF, 0xFF, 0xFF, 0xFF}}},
         {{DATA, {0x0F, 0x0F, 0x0F, 0x0F}}}},
        {"EORI.W #k,(xxx).L",
         {0x0A79, 0x8000, 0, (uint16_t)DATA},
         {},
         0,
         {},
         N,
         {{DATA, {0, 1}}},
         {{DATA, {0x80, 1}}}},
        {"ANDI.W #k,(bd,A0,D1.L*4)",
         {0x0270, 0x00F0, 0x1D30, 0x0000, 0x0010},
         {{D1, 1}, {A0, DATA}},
         0,
         {},
         0,
         {{DATA + 0x14, {0xFF, 0xFF}}},
         {{DATA + 0x14, {0x00, 0xF0}}}},
        {"NOT.W 0xFFFF", {0x4640}, {{D0, 0x1234FFFF}}, X | N | V | C, {{D0, 0x12340000}}, X | Z},
        {"NOT.L (A0)+",
         {0x4698},
         {{A0, DATA}},
         0,
         {{A0, DATA + 4}},
         N,
         {{DATA, {0, 0, 0, 1}}},
         {{DATA, {0xFF, 0xFF, 0xFF, 0xFE}}}},
        {"EXG D3,D3", {0xC743}, {{D3, 0x1234}}, X | N, {}, X | N},
        {"EXG D0,A1",
         {0xC189},
         {{D0, 0x11111111}, {A1, 0x22222222}},
         Z,
         {{D0, 0x22222222}, {A1, 0x11111111}},
         Z},
        {"EXG A0,A1", {0xC149}, {{A0, 1}, {A1, 2}}, 0, {{A0, 2}, {A1, 1}}, 0},
        {"EXG D1,D2", {0xC342}, {{D1, 1}, {D2, 2}}, 0, {{D1, 2}, {D2, 1}}, 0},
    });
}

TEST_F(Logic, TestAndSet) {
    // TAS takes its flags from the byte as read, before bit 7 is set: 0x7F in D0 becomes 0xFF, yet
    // N stays clear. A byte immediate is the low half of its word, so TST.B with 0x8000 tests 0
    // and gives Z. The indexed PC row supplies no memory and relies on zeros at its operand.
    run_cases({
        {"TST.W A0 high bit", {0x4A48}, {{A0, 0x00008000}}, X | V | C, {}, X | N},
        {"TST.W A0 low word zero", {0x4A48}, {{A0, 0x12340000}}, 0, {}, Z},
        {"TST.B #imm", {0x4A3C, 0x8000}, {}, 0, {}, Z},
        {"TST.L #imm", {0x4ABC, 0x8000, 0x0000}, {}, 0, {}, N},
        {"TST.L (d16,PC)", {0x4ABA, 0x0100}, {}, 0, {}, N, {{CpuTest::CODE + 2 + 0x100, {0x80, 0, 0, 0}}}},
        {"TST.W (d8,PC,D1.W)", {0x4A7B, 0x1010}, {{D1, 4}}, 0, {}, Z},
        {"TST.B (A7)+", {0x4A1F}, {{A7, DATA}}, 0, {{A7, DATA + 2}}, Z},
        {"TST.B -(A7)", {0x4A27}, {{A7, DATA + 2}}, 0, {{A7, DATA}}, N, {{DATA, {0x80}}}},
        {"TST.L D0 clears V and C", {0x4A80}, {{D0, 1}}, X | V | C, {}, X},
        {"TAS (A0) of 0", {0x4AD0}, {{A0, DATA}}, 0, {}, Z, {{DATA, {0x00}}}, {{DATA, {0x80}}}},
        {"TAS (A0) of 0x80", {0x4AD0}, {{A0, DATA}}, 0, {}, N, {{DATA, {0x80}}}, {{DATA, {0x80}}}},
        {"TAS (A7)+", {0x4ADF}, {{A7, DATA}}, 0, {{A7, DATA + 2}}, 0, {{DATA, {0x01}}}, {{DATA, {0x81}}}},
        {"TAS D0", {0x4AC0}, {{D0, 0x0000017F}}, C, {{D0, 0x000001FF}}, 0},
        {"SWAP 0x8000", {0x4840}, {{D0, 0x00008000}}, 0, {{D0, 0x80000000}}, N},
        {"SWAP 0", {0x4840}, {{D0, 0}}, V, {}, Z},
        {"EXT.W", {0x4880}, {{D0, 0x12345680}}, 0, {{D0, 0x1234FF80}}, N},
        {"EXT.L", {0x48C0}, {{D0, 0x0000FFFF}}, 0, {{D0, 0xFFFFFFFF}}, N},
        {"EXTB.L", {0x49C0}, {{D0, 0xFFFFFF7F}}, N, {{D0, 0x7F}}, 0},
        {"EXTB.L zero", {0x49C0}, {{D0, 0xFFFFFF00}}, 0, {{D0, 0}}, Z},
    });
}

TEST_F(Logic, Faults) {
    // AND.L D0,(A0)+ whose write faults: A0 advanced, flags of the result, next PC stacked.
    regs.a[0] = ROM;
    // With D0 = 0 the result is 0 whatever the ROM holds, so Z is a fixed expectation.
    regs.d[0] = 0;
    exec({0xC198});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], ROM + 4);
    EXPECT_EQ(ccr(), Z);
    EXPECT_EQ(frame_pc(), CODE + 2);
    // Format 7 in the top digit, vector offset 2 * 4 = 8 below it.
    EXPECT_EQ(frame_format(), 0x7008);

    // OR.W (A0)+,D1 whose read faults.
    SetUp();
    regs.a[0] = ABSENT;
    regs.d[1] = 5;
    set_ccr(X | N);
    exec({0x8258});
    ASSERT_EQ(at_vector(), 2);
    // A faulting read means the instruction will be run again from the start, so the postincrement
    // must not survive; otherwise the second run would read 4 bytes too far on. D1, the flags and
    // the stacked PC must likewise be those from before it.
    EXPECT_EQ(regs.a[0], ABSENT);
    EXPECT_EQ(regs.d[1], 5u);
    EXPECT_EQ(ccr(), X | N);
    EXPECT_EQ(frame_pc(), CODE);

    // ANDI.L #k,(A2)+ whose write faults.
    SetUp();
    regs.a[2] = ROM;
    exec({0x029A, 0, 0});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[2], ROM + 4);
    EXPECT_EQ(ccr(), Z);
    // Opcode plus a two-word immediate is 6 bytes, so the next instruction is at CODE + 6.
    EXPECT_EQ(frame_pc(), CODE + 6);

    // TAS on a byte that can be read but not written: flags from the byte, then the fault.
    SetUp();
    regs.a[0] = ROM;
    // The ROM byte is read first because the expected flags depend on it.
    const uint8_t b = peek_b(ROM);
    exec({0x4AD0});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(ccr(), b == 0 ? Z : b & 0x80 ? N : 0);
    EXPECT_EQ(frame_pc(), CODE + 2);

    // TST.B -(A3) whose read faults leaves A3.
    SetUp();
    regs.a[3] = ABSENT + 2;
    // The byte predecrement aims at ABSENT + 1; A3 must be back at ABSENT + 2 afterwards.
    exec({0x4A23});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[3], ABSENT + 2);
    EXPECT_EQ(frame_pc(), CODE);
}

TEST_F(Logic, CcrImmediates) {
    struct Row {
        const char *name;
        uint16_t opcode, imm;
        uint8_t before, after;
    };
    // Only the low five bits of the CCR can change: ORI with 0xE0 leaves V alone as it was. EORI
    // with 0x1F inverts all five, so X | Z (0x14) becomes 0x0B, which is N | V | C.
    const Row rows[] = {
        {"ORI #4,CCR", 0x003C, 0x0004, X | N | V | C, X | N | Z | V | C},
        {"ANDI #0,CCR", 0x023C, 0x0000, X | N | Z | V | C, 0},
        {"EORI #0x10,CCR", 0x0A3C, 0x0010, N | C, X | N | C},
        {"EORI #0x1F,CCR", 0x0A3C, 0x001F, X | Z, N | V | C},
        {"ORI #0xE0,CCR", 0x003C, 0x00E0, V, V},
        {"ORI CCR high byte ignored", 0x003C, 0xFF04, 0, Z},
        {"ANDI #0x1F,CCR", 0x023C, 0x001F, X | N | Z | V | C, X | N | Z | V | C},
    };
    // The CCR forms are not privileged, so each row must give the same result in supervisor and in
    // user state.
    for (bool user : {false, true})
        for (const Row &r : rows) {
            SetUp();
            SCOPED_TRACE(r.name);
            // A non-zero mask shows up any spill of the operation into the system byte of SR.
            regs.intmask = 5;
            if (user) {
                // The status bits live in separate fields of regs. MakeSR() packs them into
                // regs.sr, bit 13 (S) is cleared there, and MakeFromSR() spreads them out again.
                // USP has to be set before that last step, which switches A7 to the user stack.
                MakeSR();
                regs.sr &= ~0x2000;
                regs.usp = 0x6000;
                MakeFromSR();
            }
            // Set after the switch to user state, so that the trip through regs.sr cannot
            // overwrite the flags under test.
            set_ccr(r.before);
            exec({r.opcode, r.imm});
            EXPECT_EQ(regs.pc, CODE + 4);
            EXPECT_EQ(ccr(), r.after);
            EXPECT_EQ(regs.intmask, 5u);
            EXPECT_EQ(regs.s, user ? 0 : 1);
        }
}

TEST_F(Logic, SrImmediates) {
    // ORI #0x0700,SR sets the mask; ANDI #0xF8FF,SR clears it.
    exec({0x007C, 0x0700});
    EXPECT_EQ(regs.intmask, 7u);
    EXPECT_EQ(regs.pc, CODE + 4);
    // No SetUp() before this: it has to start from the mask of 7 left by the ORI. 0xF8FF clears
    // bits 10-8 and keeps the rest.
    exec({0x027C, 0xF8FF});
    EXPECT_EQ(regs.intmask, 0u);

    // ANDI #0xDFFF,SR with M = 0: A7 saved as ISP, A7 from USP, user state.
    SetUp();
    regs.usp = 0x6000;
    regs.a[7] = 0x7800;
    exec({0x027C, 0xDFFF});
    EXPECT_EQ(regs.s, 0);
    // A7 is the live stack pointer; the copy in regs.isp is brought up to date when the stack is
    // switched away from.
    EXPECT_EQ(regs.isp, 0x7800u);
    EXPECT_EQ(regs.a[7], 0x6000u);

    // EORI #0x1000,SR twice: to the master stack and back.
    SetUp();
    regs.msp = 0x6800;
    regs.a[7] = 0x7800;
    exec({0x0A7C, 0x1000});
    EXPECT_EQ(regs.m, 1);
    EXPECT_EQ(regs.isp, 0x7800u);
    EXPECT_EQ(regs.a[7], 0x6800u);
    exec({0x0A7C, 0x1000});
    EXPECT_EQ(regs.m, 0);
    EXPECT_EQ(regs.a[7], 0x7800u);

    // With M = 1, dropping S saves A7 as MSP.
    exec({0x0A7C, 0x1000});
    regs.usp = 0x6000;
    // 0xDFFF clears S but leaves M set, and it is M that decides which supervisor pointer receives
    // A7. The 0x6800 comes from the first toggle above, saved in MSP by the second.
    exec({0x027C, 0xDFFF});
    EXPECT_EQ(regs.msp, 0x6800u);
    EXPECT_EQ(regs.a[7], 0x6000u);

    // Bits 11 and 7-5 read back as 0.
    SetUp();
    MakeSR();
    const uint16_t sr = regs.sr;
    exec({0x007C, 0x08E0});
    // regs.sr is packed again because the instruction's effect is in the separate fields.
    MakeSR();
    EXPECT_EQ(regs.sr, sr);

    // ORI #0x8000,SR sets T1 and the trace flag for the next instruction.
    SetUp();
    exec({0x007C, 0x8000});
    EXPECT_EQ(regs.t1, 1);
    EXPECT_TRUE(SPCFLAGS_TEST(SPC_TRACE));
    // Clearing T1 (bit 15) has to withdraw the pending trace flag as well.
    exec({0x027C, 0x7FFF});
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_TRACE));
}

// The SR forms in user state raise vector 8 before reading the immediate: an unmapped word behind the
// opcode causes no access fault.
TEST_F(Logic, SrImmediatesPrivileged) {
    for (uint16_t op : {0x007C, 0x027C, 0x0A7C}) {
        SetUp();
        regs.usp = 0x6000;
        MakeSR();
        regs.sr &= ~0x2000;
        MakeFromSR();
        set_ccr(X | C);
        // The opcode is the last word of FastRAM; its immediate would lie past the end.
        const uint32_t at = 0x1FFFFFE;
        // The opcode is placed by hand and run with step(), since exec() runs its words at CODE.
        poke_w(at, op);
        regs.pc = at;
        step();
        ASSERT_EQ(at_vector(), 8) << std::hex << op;
        // The stacked PC is the opcode's own address, not the next word.
        EXPECT_EQ(frame_pc(), at);
        EXPECT_EQ(frame_format(), 0x0020);
        EXPECT_EQ(peek_w(regs.a[7]) & 0x1F, X | C);
    }
}

TEST_F(Logic, NoHandler) {
    // Operand forms that do not exist must end at vector 4, for example a byte OR or TST on an
    // address register, or EOR into a PC-relative operand. 0x4AFC is the ILLEGAL instruction
    // itself.
    for (uint16_t op : {0x8008, 0xC180, 0x4A08, 0x4AFC, 0x4AFA, 0xB13A, 0x813C}) {
        SetUp();
        exec({op, 0, 0});
        EXPECT_EQ(at_vector(), 4) << std::hex << op;
    }
}

} // namespace
