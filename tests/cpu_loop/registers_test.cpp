// The status-register conversions, the stack switches that go with them, and the CPU reset.
#include "loop_support.h"

#include "cpu/mmu.h"

using RegistersTest = LoopTest;

TEST_F(RegistersTest, StatusRegisterRoundTrip) {
    // Bits 11, 7, 6 and 5 do not exist; everything else comes back.
    for (uint32_t sr : {0x0000u, 0xFFFFu, 0x2700u, 0x271Fu, 0x3015u, 0x800Au, 0x4004u, 0x08E0u, 0x1F00u}) {
        regs.sr = (uint16_t)sr;
        MakeFromSR();
        regs.sr = 0x5555;
        MakeSR();
        EXPECT_EQ(regs.sr, sr & 0xF71F) << std::hex << "SR 0x" << sr;
    }
    // The flag bits land at the host flag-register positions.
    regs.sr = 0x2711;
    MakeFromSR();
    EXPECT_EQ(regflags.cznv & (FLAGVAL_C | FLAGVAL_Z | FLAGVAL_N | FLAGVAL_V), FLAGVAL_C);
    EXPECT_EQ(regflags.x & 1, 1u);
    regs.sr = 0x270E;
    MakeFromSR();
    EXPECT_EQ(regflags.cznv & (FLAGVAL_C | FLAGVAL_Z | FLAGVAL_N | FLAGVAL_V),
              FLAGVAL_Z | FLAGVAL_N | FLAGVAL_V);
}

TEST_F(RegistersTest, StackSwitches) {
    constexpr uint32_t USP = 0x3000, ISP = 0x4000, MSP = 0x5000, LIVE = 0x6660;
    struct Case {
        const char *name;
        uint16_t from, to;
        uint32_t a7, usp, isp, msp;
    };
    // The live A7 is moved to LIVE before the switch, so the row shows where it was saved.
    const Case cases[] = {
        {"S M=0 to user", 0x2000, 0x0000, USP, USP, LIVE, MSP},
        {"S M=1 to user", 0x3000, 0x0000, USP, USP, ISP, LIVE},
        {"user to S M=1", 0x0000, 0x3000, MSP, LIVE, ISP, MSP},
        {"user to S M=0", 0x0000, 0x2000, ISP, LIVE, ISP, MSP},
        {"S M=1 to S M=0", 0x3000, 0x2000, ISP, USP, ISP, LIVE},
        {"S M=0 to S M=1", 0x2000, 0x3000, MSP, USP, LIVE, MSP},
        {"user M=0 to user M=1", 0x0000, 0x1000, LIVE, USP, ISP, MSP},
        {"user M=1 to user M=0", 0x1000, 0x0000, LIVE, USP, ISP, MSP},
        {"S M=0 to S M=0", 0x2000, 0x2700, LIVE, USP, ISP, MSP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enter(c.from, USP, ISP, MSP);
        regs.a[7] = LIVE;
        regs.sr = c.to;
        MakeFromSR();
        EXPECT_EQ(regs.a[7], c.a7);
        EXPECT_EQ(regs.usp, c.usp);
        EXPECT_EQ(regs.isp, c.isp);
        EXPECT_EQ(regs.msp, c.msp);
        EXPECT_EQ(regs.m, (c.to >> 12) & 1);
    }
    // An M change made in user mode decides the stack of the next switch to supervisor mode.
    enter(0x0000, USP, ISP, MSP);
    regs.sr = 0x1000;
    MakeFromSR();
    regs.sr = 0x2000 | 0x1000;
    MakeFromSR();
    EXPECT_EQ(regs.a[7], MSP);
}

TEST_F(RegistersTest, TraceBitsArmTheTraceFlag) {
    for (uint16_t sr : {0x8700, 0x4700, 0xC700}) {
        regs.sr = 0x2700;
        MakeFromSR();
        EXPECT_FALSE(SPCFLAGS_TEST(SPC_TRACE));
        regs.sr = sr;
        MakeFromSR();
        EXPECT_TRUE(SPCFLAGS_TEST(SPC_TRACE)) << std::hex << sr;
    }
    // Clearing T1 and T0 removes the request but leaves an already armed trace in place.
    SPCFLAGS_SET(SPC_DO_TRACE);
    regs.sr = 0x2700;
    MakeFromSR();
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_TRACE));
    EXPECT_TRUE(SPCFLAGS_TEST(SPC_DO_TRACE));
}

TEST_F(RegistersTest, ResetKeepsDataAndLoadsVectors) {
    for (int i = 0; i < 8; i++)
        regs.d[i] = 0x11111111u * (i + 1);
    for (int i = 0; i < 7; i++)
        regs.a[i] = 0x01010101u * (i + 1);
    enter(0xA01F, 0x3000, 0x4000, 0x5000); // user mode, T1, all flags
    regs.vbr = 0x1234;
    regs.sfc = regs.dfc = 5;
    regs.cacr = 0x80008000;
    regs.caar = 0xFC;
    regs.stopped = 1;
    SPCFLAGS_SET(SPC_VBL | SPC_STOP);
    mmu_set_tc(0x4000); // 8 KB pages, translation off
    regs.tc = 0xC000;   // as if translation were on: the reset keeps P and clears E
    poke_l(0, 0x6000);
    poke_l(4, 0x2468);

    m68k_reset();

    for (int i = 0; i < 8; i++)
        EXPECT_EQ(regs.d[i], 0x11111111u * (i + 1));
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(regs.a[i], 0x01010101u * (i + 1));
    EXPECT_EQ(regs.usp, 0x3000u);
    EXPECT_EQ(regs.msp, 0x5000u);
    EXPECT_EQ(regs.a[7], 0x6000u);
    EXPECT_EQ(regs.pc, 0x2468u);
    EXPECT_EQ(regs.fault_pc, 0x2468u);
    MakeSR();
    EXPECT_EQ(regs.sr, 0x2700);
    EXPECT_EQ(regs.spcflags, 0u);
    EXPECT_EQ(regs.stopped, 0);
    EXPECT_EQ(regs.vbr, 0u);
    EXPECT_EQ(regs.sfc | regs.dfc | regs.cacr | regs.caar, 0u);
    EXPECT_EQ(regs.tc & 0xC000, 0x4000u);
    mmu_set_tc(0);
}
