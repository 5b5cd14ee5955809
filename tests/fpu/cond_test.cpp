// FPU conditions: the 32 predicates with BSUN, FBcc, FScc, FDBcc, FTRAPcc, and FSAVE/FRESTORE frames,
// privilege and faults.
#include "fpu_fixture.h"

namespace {

class FpuCondTest : public FpuTest {
  protected:
    uint32_t frame_pc() const { return peek_l(regs.a[7] + 2); }
    uint32_t frame_format() const { return peek_w(regs.a[7] + 6) >> 12; }
    uint32_t frame_addr() const { return peek_l(regs.a[7] + 8); }
};

// The IEEE relations each predicate accepts (bits 3-0): GT 1, LT 2, EQ 4, unordered 8.
constexpr uint8_t accepts[16] = {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15};

TEST_F(FpuCondTest, PredicatesOverConditionCodes) {
    struct State {
        uint32_t cc;
        uint8_t relation;
    } const states[] = {
        {0, 1},           {FPSR_CC_N, 2},
        {FPSR_CC_Z, 4},   {FPSR_CC_N | FPSR_CC_Z, 4}, // -0 compared with +0
        {FPSR_CC_I, 1},   {FPSR_CC_N | FPSR_CC_I, 2},
        {FPSR_CC_NAN, 8}, {FPSR_CC_N | FPSR_CC_NAN, 8},
    };
    for (uint32_t pred = 0; pred < 64; pred++)
        for (const State &s : states) {
            SCOPED_TRACE("predicate " + std::to_string(pred) + " cc " + std::to_string(s.cc >> 24));
            fpu.fpsr_cc = s.cc;
            fpu.fpsr_exception = 0;
            fpu.fpsr_accrued = 0;
            regs.d[0] = 0x12345678;
            exec({0xF240, (uint16_t)pred}); // FScc D0
            const bool holds = accepts[pred & 15] & s.relation;
            EXPECT_EQ(regs.d[0], holds ? 0x123456FFu : 0x12345600u);
            const bool bsun = (pred & 0x10) && s.relation == 8;
            EXPECT_EQ(fpu.fpsr_exception, bsun ? FPSR_BSUN : 0u);
            EXPECT_EQ(fpu.fpsr_accrued, bsun ? FPSR_ACCR_IOP : 0u);
            EXPECT_EQ(regs.pc, CODE + 4);
        }
}

TEST_F(FpuCondTest, BranchesAfterCompare) {
    set_fp(0, "@NaN@");
    set_fp(1, "1");
    fpu_set_fpcr(0xFF00);   // every exception enabled: still no exception is taken
    exec({0xF200, 0x0438}); // FCMP FP1,FP0
    exec({0xF291, 0x0004}); // FBSEQ .+6
    EXPECT_EQ(regs.pc, CODE + 4);
    EXPECT_EQ(fpu.fpsr_exception, FPSR_BSUN);
    EXPECT_EQ(fpu.fpsr_accrued, FPSR_ACCR_IOP);
    fpu.fpsr_exception = fpu.fpsr_accrued = 0;
    exec({0xF281, 0x0004}); // FBEQ .+6
    EXPECT_EQ(regs.pc, CODE + 4);
    EXPECT_EQ(fpu.fpsr_exception, 0u);
    exec({0xF298, 0x0004}); // FBNGLE .+6: unordered
    EXPECT_EQ(regs.pc, CODE + 6);
    EXPECT_EQ(regs.fault_pc, CODE + 6);
    EXPECT_EQ(at_vector(), -1);

    set_fp(0, "2");
    exec({0xF200, 0x0438});
    exec({0xF2CE, 0x0001, 0x0010}); // FBNE.L .+0x10012
    EXPECT_EQ(regs.pc, CODE + 2 + 0x10010);
    exec({0xF281, 0xFFFE}); // FBEQ.W .: not taken
    EXPECT_EQ(regs.pc, CODE + 4);
    exec({0xF28E, 0xFFFE}); // FBNE.W .: taken, back onto itself
    EXPECT_EQ(regs.pc, CODE);
    exec({0xF2C1, 0x0000, 0x0100}); // FBEQ.L: not taken
    EXPECT_EQ(regs.pc, CODE + 6);
    exec({0xF2A1, 0x0004}); // predicate 0x21 acts as 0x01 (EQ)
    EXPECT_EQ(regs.pc, CODE + 4);
    exec({0xF2AE, 0x0004}); // 0x2E acts as NE
    EXPECT_EQ(regs.pc, CODE + 6);
}

TEST_F(FpuCondTest, SetOnConditionAddressing) {
    fpu.fpsr_cc = FPSR_CC_Z;
    regs.a[7] = 0x4000;
    exec({0xF267, 0x0001}); // FSEQ -(A7): a byte moves A7 by 2
    EXPECT_EQ(regs.a[7], 0x3FFEu);
    EXPECT_EQ(peek_b(0x3FFE), 0xFF);
    regs.a[0] = 0x3000;
    exec({0xF258, 0x0001}); // FSEQ (A0)+
    EXPECT_EQ(regs.a[0], 0x3001u);
    EXPECT_EQ(peek_b(0x3000), 0xFF);
    exec({0xF260, 0x000E}); // FSNE -(A0)
    EXPECT_EQ(regs.a[0], 0x3000u);
    EXPECT_EQ(peek_b(0x3000), 0x00);
    poke_b(0x3000, 0x55);
    exec({0xF279, 0x0000, 0x0000, 0x3000}); // FSF (0x3000).L
    EXPECT_EQ(peek_b(0x3000), 0x00);
    EXPECT_EQ(regs.pc, CODE + 8);
}

TEST_F(FpuCondTest, DecrementAndBranch) {
    fpu.fpsr_cc = 0;
    regs.d[0] = 0xABCD0000;
    exec({0xF248, 0x0000, 0xFFF2}); // FDBF D0,.-12: counter runs out
    EXPECT_EQ(regs.d[0], 0xABCDFFFFu);
    EXPECT_EQ(regs.pc, CODE + 6);
    regs.d[0] = 0xABCD0005;
    exec({0xF248, 0x0000, 0x0040}); // FDBF D0,.+0x44
    EXPECT_EQ(regs.d[0], 0xABCD0004u);
    EXPECT_EQ(regs.pc, CODE + 4 + 0x40);
    EXPECT_EQ(regs.fault_pc, regs.pc);
    regs.d[3] = 7;
    fpu.fpsr_cc = FPSR_CC_Z;
    exec({0xF24B, 0x0001, 0x0060}); // FDBEQ D3: condition true, nothing happens
    EXPECT_EQ(regs.d[3], 7u);
    EXPECT_EQ(regs.pc, CODE + 6);
}

TEST_F(FpuCondTest, TrapOnCondition) {
    const uint32_t sp = regs.a[7];
    exec({0xF27C, 0x0000}); // FTRAPF
    EXPECT_EQ(regs.pc, CODE + 4);
    exec({0xF27A, 0x0000, 0x0005}); // FTRAPF.W
    EXPECT_EQ(regs.pc, CODE + 6);
    exec({0xF27B, 0x000F, 0x0000, 0x0005}); // FTRAPT.L #5
    EXPECT_EQ(at_vector(), 7);
    EXPECT_EQ(regs.a[7], sp - 12);
    EXPECT_EQ(frame_format(), 2u);
    EXPECT_EQ(frame_pc(), CODE + 8);
    EXPECT_EQ(frame_addr(), CODE);
    SetUp();
    exec({0xF27A, 0x000F, 0x0005}); // FTRAPT.W #5
    EXPECT_EQ(at_vector(), 7);
    EXPECT_EQ(frame_pc(), CODE + 6);
    SetUp();
    exec({0xF27C, 0x000F}); // FTRAPT
    EXPECT_EQ(frame_pc(), CODE + 4);
    EXPECT_EQ(frame_addr(), CODE);
}

TEST_F(FpuCondTest, SaveAndRestoreFrames) {
    regs.a[7] = 0x4000;
    exec({0xF327}); // FSAVE -(A7)
    EXPECT_EQ(regs.a[7], 0x3FFCu);
    EXPECT_EQ(peek_l(0x3FFC), 0x41000000u);
    EXPECT_EQ(regs.pc, CODE + 2);

    set_fp(2, "3");
    fpu_set_fpcr(0x30);
    fpu_set_fpsr(0x08000208);
    exec({0xF35F}); // FRESTORE (A7)+ of the idle frame: nothing changes
    EXPECT_EQ(regs.a[7], 0x4000u);
    EXPECT_EQ(mpfr_cmp_ui(fp(2), 3), 0);
    EXPECT_EQ(fpu_get_fpcr(), 0x30u);
    EXPECT_EQ(fpu_get_fpsr(), 0x08000208u);

    // A 68881/68882 idle frame: 28 bytes.
    fpu.is_68040 = false;
    for (uint32_t a = 0x3F00; a < 0x4000; a += 4)
        poke_l(a, 0xA5A5A5A5);
    exec({0xF327});
    EXPECT_EQ(regs.a[7], 0x4000u - 28);
    EXPECT_EQ(peek_l(0x4000 - 28), 0x1F180000u);
    for (uint32_t a = 0x4000 - 24; a < 0x4000; a += 4)
        EXPECT_EQ(peek_l(a), 0u);
    EXPECT_EQ(peek_l(0x4000 - 32), 0xA5A5A5A5u);
    regs.a[0] = 0x4000 - 28;
    exec({0xF358}); // FRESTORE (A0)+ skips the whole frame
    EXPECT_EQ(regs.a[0], 0x4000u);
    EXPECT_EQ(mpfr_cmp_ui(fp(2), 3), 0);
    fpu.is_68040 = true;

    // A null frame resets the FPU: FP0-FP7 become positive NaNs whatever sign they had.
    poke_l(0x3000, 0);
    regs.a[0] = 0x3000;
    fpu.fpiar = 0x1234;
    set_fp(5, "-7");
    set_fp(6, "-@NaN@");
    exec({0xF350}); // FRESTORE (A0)
    EXPECT_EQ(regs.a[0], 0x3000u);
    EXPECT_EQ(fpu_get_fpcr(), 0u);
    EXPECT_EQ(fpu_get_fpsr(), 0u);
    EXPECT_EQ(fpu.fpiar, 0u);
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(mpfr_nan_p(fp(i)) && !mpfr_signbit(fp(i))) << i;

    // (d16,PC) is a valid source: the idle frame at CODE + 2 + 10 changes nothing.
    fpu_set_fpcr(0x30);
    poke_l(CODE + 12, 0x41000000);
    exec({0xF37A, 0x000A}); // FRESTORE (10,PC)
    EXPECT_EQ(regs.pc, CODE + 4);
    EXPECT_EQ(fpu_get_fpcr(), 0x30u);
}

TEST_F(FpuCondTest, SaveAndRestoreRefusalsAndPrivilege) {
    struct Case {
        const char *name;
        uint16_t opcode;
        int vector;
    } const cases[] = {
        {"FSAVE (A0)+ (hand-encoded)", 0xF318, 11},
        {"FRESTORE -(A0) (hand-encoded)", 0xF360, 11},
        {"FSAVE #imm (hand-encoded)", 0xF33C, 11},
        {"FRESTORE D0 (hand-encoded)", 0xF340, 11},
        {"FTRAPcc slot without a handler (hand-encoded)", 0xF27D, 11},
        {"coprocessor 1 opmode 6 (hand-encoded)", 0xF380, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        regs.a[0] = 0x3004;
        exec({c.opcode, 0, 0});
        EXPECT_EQ(at_vector(), c.vector);
        EXPECT_EQ(frame_pc(), CODE);
        EXPECT_EQ(regs.a[0], 0x3004u);
        EXPECT_EQ(peek_l(0x3000), 0u);
    }
    // User state: privilege violation with the instruction's address, nothing written.
    SetUp();
    regs.a[0] = 0x3004;
    regs.usp = 0x6000;
    regs.sr = 0x0000;
    MakeFromSR();
    exec({0xF320}); // FSAVE -(A0)
    EXPECT_EQ(at_vector(), 8);
    EXPECT_EQ(frame_pc(), CODE);
    EXPECT_EQ(regs.a[0], 0x3004u);
    EXPECT_EQ(peek_l(0x3000), 0u);
}

TEST_F(FpuCondTest, FaultsLeaveTheAddressRegister) {
    // The page at 0x5000 is invalid: the write or read faults, the instruction restarts and An is as it
    // was.
    struct Case {
        const char *name;
        std::vector<uint16_t> words;
        uint32_t a0;
    } const cases[] = {
        {"FSEQ -(A0)", {0xF260, 0x0001}, 0x5001},
        {"FSEQ (A0)+", {0xF258, 0x0001}, 0x5000},
        {"FSAVE -(A0)", {0xF320}, 0x5004},
        {"FRESTORE (A0)+", {0xF358}, 0x5000},
        {"FMOVE.X FP0,-(A0)", {0xF220, 0x6800}, 0x500C},
        {"FMOVE.D (A0)+,FP0", {0xF218, 0x5400}, 0x5000},
        {"FMOVEM.X FP0/FP1,-(A0)", {0xF220, 0xE003}, 0x600C}, // FP1 lands on a good page first
        {"FMOVEM.L FPCR/FPSR,-(A0)", {0xF220, 0xB800}, 0x5008},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        map_identity_except(0x5000);
        regs.a[0] = c.a0;
        fpu.fpsr_cc = FPSR_CC_Z;
        set_fp(0, "1");
        set_fp(1, "2");
        exec(c.words);
        EXPECT_EQ(at_vector(), 2);
        EXPECT_EQ(regs.a[0], c.a0);
        EXPECT_EQ(frame_pc(), CODE);
        EXPECT_EQ(mpfr_cmp_ui(fp(0), 1), 0);
        mmu_set_tc(0);
    }
}

} // namespace
