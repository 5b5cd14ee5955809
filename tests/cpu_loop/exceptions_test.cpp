// Exception entry: frame formats byte for byte, the master/interrupt stack rules, the fixup undo, the
// illegal-opcode paths, and the double bus fault.
#include "loop_support.h"

#include "cpu/instructions/control.h"
#include "cpu/instructions/srmove.h"

using ExceptionsTest = LoopTest;

constexpr uint32_t USP = 0x5000, ISP = 0x8000, MSP = 0x9000;

TEST_F(ExceptionsTest, TrapFromUserMode) {
    enter(0x0015, USP, ISP, MSP); // user, X, Z, C
    if constexpr (is_placeholder<i_TRAP>) {
        regs.pc = CODE + 2; // where TRAP leaves it
        Exception(32, 0);
    } else {
        load_words(CODE, {0x4E40}); // TRAP #0
        regs.pc = CODE;
        step();
    }
    EXPECT_EQ(regs.pc, stub(32));
    EXPECT_EQ(regs.a[7], ISP - 8);
    EXPECT_EQ(regs.usp, USP);
    EXPECT_EQ(regs.s, 1);
    const Frame f = frame_at(ISP - 8);
    EXPECT_EQ(f.sr, 0x0015);
    EXPECT_EQ(f.pc, CODE + 2);
    EXPECT_EQ(f.format_vector, 0x0080);
}

TEST_F(ExceptionsTest, FrameFormatByVector) {
    struct Case {
        int vector;
        int format;
        uint32_t size;
    };
    const Case cases[] = {{4, 0, 8},  {8, 0, 8},  {10, 0, 8}, {11, 0, 8}, {14, 0, 8}, {47, 0, 8},
                          {5, 2, 12}, {6, 2, 12}, {7, 2, 12}, {9, 2, 12}, {64, 0, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vector);
        enter(0x2704, USP, ISP, MSP);
        SPCFLAGS_SET(SPC_TRACE | SPC_DO_TRACE);
        regs.t1 = 1;
        regs.pc = 0x1234;
        Exception(c.vector, 0x1230);
        EXPECT_EQ(regs.a[7], ISP - c.size);
        const Frame f = frame_at(regs.a[7]);
        EXPECT_EQ(f.sr, 0xA704);
        EXPECT_EQ(f.pc, 0x1234u);
        EXPECT_EQ(f.format_vector, (c.format << 12) | (c.vector * 4));
        if (c.format == 2) {
            EXPECT_EQ(f.address, 0x1230u);
        }
        EXPECT_EQ(regs.pc, stub(c.vector));
        EXPECT_EQ(regs.fault_pc, stub(c.vector));
        EXPECT_EQ(regs.t1, 0);
        EXPECT_FALSE(SPCFLAGS_TEST(SPC_TRACE | SPC_DO_TRACE));
        EXPECT_EQ(regs.intmask, 7u); // the mask is the caller's business
    }
}

TEST_F(ExceptionsTest, InterruptWithMasterBitSetUsesBothStacks) {
    // Autovector, SCC and MFP vectors alike, from user mode and from master mode.
    struct Case {
        uint16_t sr;
        int vector;
    };
    for (const Case c : {Case{0x1000, 28}, Case{0x1000, 0x45}, Case{0x3300, 27}, Case{0x3000, 0x60}}) {
        SCOPED_TRACE(c.vector);
        enter(c.sr, USP, ISP, MSP);
        regs.pc = 0x2222;
        m68k_interrupt(c.vector);
        const Frame master = frame_at(MSP - 8);
        EXPECT_EQ(master.sr, c.sr);
        EXPECT_EQ(master.pc, 0x2222u);
        EXPECT_EQ(master.format_vector, c.vector * 4);
        const Frame throwaway = frame_at(ISP - 8);
        EXPECT_EQ(throwaway.sr, c.sr | 0x2000);
        EXPECT_EQ(throwaway.pc, 0x2222u);
        EXPECT_EQ(throwaway.format_vector, 0x1000 | (c.vector * 4));
        EXPECT_EQ(regs.a[7], ISP - 8);
        EXPECT_EQ(regs.msp, MSP - 8);
        EXPECT_EQ(regs.m, 0);
        EXPECT_EQ(regs.pc, stub(c.vector));
        if (!(c.sr & 0x2000)) {
            EXPECT_EQ(regs.usp, USP);
        }
    }
    // With M clear an interrupt is one format 0 frame on the interrupt stack.
    enter(0x0000, USP, ISP, MSP);
    regs.pc = 0x2222;
    m68k_interrupt(28);
    EXPECT_EQ(regs.a[7], ISP - 8);
    EXPECT_EQ(frame_at(ISP - 8).format_vector, 28 * 4);
    EXPECT_EQ(regs.msp, MSP);
}

TEST_F(ExceptionsTest, InterruptOnAnExceptionVectorNumberStillStacksFormatZero) {
    // A guest may give the MFP or SCC a vector base that puts an interrupt on 2, 5, 6, 7 or 9: that is
    // neither an access error (which would consume the pending write-back) nor a format 2 trap.
    for (int vector : {2, 5, 6, 7, 9}) {
        SCOPED_TRACE(vector);
        enter(0x2300, USP, ISP, MSP);
        regs.wb3_status = 0x00A5;
        regs.fault_pc = 0x1111;
        regs.pc = 0x2222;
        m68k_interrupt(vector);
        EXPECT_EQ(regs.a[7], ISP - 8);
        const Frame f = frame_at(ISP - 8);
        EXPECT_EQ(f.sr, 0x2300);
        EXPECT_EQ(f.pc, 0x2222u);
        EXPECT_EQ(f.format_vector, vector * 4);
        EXPECT_EQ(regs.wb3_status, 0x00A5);
        EXPECT_EQ(regs.pc, stub(vector));
    }
}

TEST_F(ExceptionsTest, RteUnwindsTheInterruptFramePair) {
    if constexpr (is_placeholder<i_RTE>) GTEST_SKIP() << "RTE not built yet";
    enter(0x1004, USP, ISP, MSP); // user mode, M set, Z
    regs.pc = 0x2222;
    m68k_interrupt(0x45);
    load_words(0x3000, {0x4E73});
    regs.pc = 0x3000;
    step();
    EXPECT_EQ(regs.pc, 0x2222u);
    MakeSR();
    EXPECT_EQ(regs.sr, 0x1004);
    EXPECT_EQ(regs.a[7], USP);
    EXPECT_EQ(regs.msp, MSP);
    EXPECT_EQ(regs.isp, ISP);
}

TEST_F(ExceptionsTest, OtherExceptionsKeepMasterBit) {
    for (uint16_t sr : {0x3000, 0x1000}) {
        SCOPED_TRACE(sr);
        enter(sr, USP, ISP, MSP);
        regs.pc = 0x2222;
        Exception(32, 0);
        EXPECT_EQ(regs.m, 1);
        EXPECT_EQ(regs.a[7], MSP - 8);
        EXPECT_EQ(frame_at(MSP - 8).sr, sr);
        EXPECT_EQ(regs.isp, ISP);
        // The stacks still agree with M: leaving master mode saves A7 into MSP.
        regs.sr = 0x2000;
        MakeFromSR();
        EXPECT_EQ(regs.msp, MSP - 8);
        EXPECT_EQ(regs.a[7], ISP);
    }
}

TEST_F(ExceptionsTest, AccessErrorFrameFromFaultFields) {
    enter(0x0008, USP, ISP, MSP);
    regs.mmu_fault_addr = 0x00ABCDEF;
    regs.mmu_ssw = 0x0045;
    regs.wb3_status = 0x00A5;
    regs.wb3_data = 0xCAFEBABE;
    regs.fault_pc = 0x1006; // a final write: the frame reports the next instruction
    regs.pc = 0x100A;
    Exception(2, 0);
    const uint32_t f = ISP - 60;
    EXPECT_EQ(regs.a[7], f);
    EXPECT_EQ(peek_w(f + 0), 0x0008);
    EXPECT_EQ(peek_l(f + 2), 0x1006u);
    EXPECT_EQ(peek_w(f + 6), 0x7008);
    EXPECT_EQ(peek_l(f + 8), 0x00ABCDEFu);  // EA
    EXPECT_EQ(peek_w(f + 12), 0x0045);      // SSW
    EXPECT_EQ(peek_w(f + 14), 0x00A5);      // WB3S
    EXPECT_EQ(peek_w(f + 16), 0);           // WB2S
    EXPECT_EQ(peek_w(f + 18), 0);           // WB1S
    EXPECT_EQ(peek_l(f + 20), 0x00ABCDEFu); // FA
    EXPECT_EQ(peek_l(f + 24), 0x00ABCDEFu); // WB3A
    EXPECT_EQ(peek_l(f + 28), 0xCAFEBABEu); // WB3D
    for (uint32_t o = 32; o < 60; o += 4)
        EXPECT_EQ(peek_l(f + o), 0u) << o;
    EXPECT_EQ(regs.wb3_status, 0);
    EXPECT_EQ(regs.pc, stub(2));
}

TEST_F(ExceptionsTest, AccessErrorOnAFinalWrite) {
    // MOVE.L D0,(A0) to an address outside guest memory: the frame reports the finished instruction.
    enter(0x2000, USP, ISP, MSP);
    regs.d[0] = 0x13572468;
    regs.a[0] = 0x40000000;
    load_words(CODE, {0x2080});
    regs.pc = CODE;
    step();
    ASSERT_EQ(at_vector(), 2);
    const uint32_t f = ISP - 60;
    EXPECT_EQ(peek_l(f + 2), CODE + 2);
    EXPECT_EQ(peek_l(f + 8), 0x40000000u);
    EXPECT_EQ(peek_w(f + 12) & 0x107, 0x005); // a supervisor data write
    EXPECT_NE(peek_w(f + 14), 0);             // WB3S: a write-back is pending
    EXPECT_EQ(peek_l(f + 28), 0x13572468u);   // WB3D
    EXPECT_EQ(regs.wb3_status, 0);
}

TEST_F(ExceptionsTest, FixupIsUndoneBeforeTheFrame) {
    regs.a[3] = 0x2004;
    fixup = {1, 3, 0x2000};
    regs.fault_pc = regs.pc = CODE;
    Exception(2, 0);
    EXPECT_EQ(regs.a[3], 0x2000u);
    EXPECT_EQ(fixup.flag, 0);
    // Nothing armed: nothing restored.
    regs.a[3] = 0x2004;
    Exception(2, 0);
    EXPECT_EQ(regs.a[3], 0x2004u);
}

TEST_F(ExceptionsTest, VectorComesFromVbr) {
    regs.vbr = 0x20000;
    poke_l(0x20000 + 4 * 33, 0x3456);
    regs.pc = CODE;
    Exception(33, 0);
    EXPECT_EQ(regs.pc, 0x3456u);
}

TEST_F(ExceptionsTest, IllegalOpcodesStackTheirOwnAddress) {
    struct Case {
        uint16_t opcode;
        int vector;
    };
    for (const Case c :
         {Case{0x4AFC, 4}, Case{0xA000, 10}, Case{0xAFFF, 10}, Case{0xF000, 11}, Case{0xFFFF, 11}}) {
        SCOPED_TRACE(c.opcode);
        regs.a[7] = ISP;
        // A handler that had read further words before giving up.
        regs.fault_pc = 0x1200;
        regs.pc = 0x1204;
        op_illg(c.opcode);
        EXPECT_EQ(regs.pc, stub(c.vector));
        EXPECT_EQ(frame_at(ISP - 8).pc, 0x1200u);
        EXPECT_EQ(frame_at(ISP - 8).format_vector, c.vector * 4);
    }
    // Through the dispatch table.
    for (const Case c : {Case{0x4AFC, 4}, Case{0xA123, 10}}) {
        regs.a[7] = ISP;
        load_words(CODE, {c.opcode});
        regs.pc = CODE;
        step();
        EXPECT_EQ(at_vector(), c.vector);
        EXPECT_EQ(frame_at(ISP - 8).pc, CODE);
    }
}

TEST_F(ExceptionsTest, PrivilegeViolation) {
    // Thrown from below an instruction, as the native-feature call does, and raised by an instruction.
    enter(0x0000, USP, ISP, MSP);
    load_words(CODE, {OP_PRIV});
    regs.pc = CODE;
    step();
    EXPECT_EQ(at_vector(), 8);
    EXPECT_EQ(frame_at(ISP - 8).pc, CODE);
    EXPECT_EQ(frame_at(ISP - 8).format_vector, 0x20);

    if constexpr (is_placeholder<i_MV2SR>) GTEST_SKIP() << "MOVE to SR not built yet";
    enter(0x0000, USP, ISP, MSP);
    load_words(CODE, {0x46FC, 0x2700}); // MOVE #$2700,SR
    regs.pc = CODE;
    step();
    EXPECT_EQ(at_vector(), 8);
    EXPECT_EQ(frame_at(ISP - 8).pc, CODE);
    EXPECT_EQ(frame_at(ISP - 8).sr, 0x0000);
}

TEST_F(ExceptionsTest, RteFormatError) {
    if constexpr (is_placeholder<i_RTE>) GTEST_SKIP() << "RTE not built yet";
    const uint32_t sp = 0x6000;
    poke_w(sp, 0x0000);
    poke_l(sp + 2, 0x4444);
    poke_w(sp + 6, 0x4000); // format 4
    regs.a[7] = sp;
    load_words(CODE, {0x4E73});
    regs.pc = CODE;
    step();
    EXPECT_EQ(at_vector(), 14);
    EXPECT_EQ(regs.s, 1); // the frame's user SR was not applied
    EXPECT_EQ(regs.a[7], sp + 8 - 8);
    EXPECT_EQ(frame_at(sp).pc, CODE);
    EXPECT_EQ(frame_at(sp).sr, 0x2700);
    EXPECT_EQ(frame_at(sp).format_vector, 14 * 4);
}

// Stacks and vector tables that lie outside guest memory.
constexpr uint32_t NOWHERE = 0x40000000;

TEST_F(ExceptionsTest, DoubleBusFaultEndsTheLoop) {
    struct Case {
        const char *name;
        uint16_t opcode;
        uint32_t isp, vbr;
    };
    const Case cases[] = {
        {"illegal opcode, stack unmapped", 0x4AFC, NOWHERE, 0},
        {"privilege violation from below an instruction, stack unmapped", OP_PRIV, NOWHERE, 0},
        {"illegal opcode, vector table unmapped", 0x4AFC, ISP, NOWHERE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CpuTest::SetUp();
        enter(0x0000, USP, c.isp, MSP);
        regs.vbr = c.vbr;
        load_words(CODE, {c.opcode});
        regs.pc = CODE;
        testing::internal::CaptureStderr();
        m68k_execute();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("CPU: Double bus fault detected !\nCPU: Halting\n"), std::string::npos) << err;
        EXPECT_EQ(quit_program, 1);
        quit_program = 0;
    }
}
