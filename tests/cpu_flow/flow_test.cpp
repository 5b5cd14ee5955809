// Behaviour that a single table row does not show: every condition against every flag combination,
// restarts after a fault, the CPU states that STOP, MOVE to SR and EMULOP_RETURN leave behind.
#include "flow_fixture.h"

#include "cpu/fpu.h"
#include "natfeat/nf_base.h"

namespace {

// Reference of the sixteen conditions from the four flags.
bool reference_cond(int cc, bool n, bool z, bool v, bool c) {
    switch (cc) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
    }
}

// ST, SF, SHI ... SLE write one byte each; the X flag must not matter.
TEST_F(FlowTest, SccEveryConditionEveryFlagCombination) {
    for (uint32_t ccr = 0; ccr < 32; ccr++) {
        const uint32_t end = place("scc_all");
        regs.sr = (uint16_t)(0x2700 | ccr);
        MakeFromSR();
        regs.a[0] = 0x6000;
        regs.pc = CODE;
        run_to(end);
        ASSERT_EQ(regs.pc, end);
        for (int cc = 0; cc < 16; cc++) {
            const bool expect = reference_cond(cc, ccr & 8, ccr & 4, ccr & 2, ccr & 1);
            EXPECT_EQ(peek_b(0x6000 + cc), expect ? 0xFF : 0x00)
                << "condition " << cc << " ccr 0x" << std::hex << ccr;
        }
        MakeSR();
        EXPECT_EQ(regs.sr, 0x2700 | ccr);
    }
}

// The same conditions through Bcc.B and DBcc: a taken branch, a counted one.
TEST_F(FlowTest, BranchesFollowTheConditions) {
    for (uint32_t ccr = 0; ccr < 16; ccr++) {
        for (int cc = 2; cc < 16; cc++) {
            const bool expect = reference_cond(cc, ccr & 8, ccr & 4, ccr & 2, ccr & 1);
            regs.sr = (uint16_t)(0x2700 | ccr);
            MakeFromSR();
            poke_w(CODE, (uint16_t)(0x6010 | (cc << 8))); // Bcc.B *+0x12
            regs.pc = CODE;
            step();
            EXPECT_EQ(regs.pc, expect ? CODE + 0x12 : CODE + 2) << "Bcc " << cc << " ccr " << ccr;
            load_words(CODE, {(uint16_t)(0x50C8 | (cc << 8)), 0x0010}); // DBcc D0,*+0x12
            regs.d[0] = 7;
            regs.pc = CODE;
            step();
            EXPECT_EQ(regs.pc, expect ? CODE + 4 : CODE + 0x12) << "DBcc " << cc << " ccr " << ccr;
            EXPECT_EQ(regs.d[0], expect ? 7u : 6u);
        }
    }
}

// After an access error the guest maps the page and returns: the instruction runs again from its
// start with the registers it had, and completes as if no fault had happened.
struct Restart {
    const char *snip;
    std::vector<RegVal> in = {};
    std::vector<MemVal> mem = {};
    std::vector<RegVal> out = {};
    uint32_t at = CODE_AT;
};

void PrintTo(const Restart &r, std::ostream *os) { *os << r.snip; }

class Restarts : public FlowTest, public testing::WithParamInterface<Restart> {};

TEST_P(Restarts, FaultThenRerun) {
    const Restart &r = GetParam();
    const uint32_t end = place(r.snip, r.at);
    for (const MemVal &m : r.mem) poke(m);
    enable_mmu();
    for (const RegVal &v : r.in) set_reg(v.reg, v.v);
    regs.pc = r.at;
    step();
    ASSERT_EQ(at_vector(), 2);
    const uint32_t frame = regs.a[7];
    ASSERT_EQ(peek_l(frame + 2), r.at) << "the fault restarts the instruction";
    // What the guest handler would do: fix the page, drop the frame, return to the stacked PC.
    map_missing_page();
    regs.a[7] = frame + 60;
    regs.pc = r.at;
    step();
    EXPECT_EQ(regs.pc, end);
    for (const RegVal &v : r.out) EXPECT_EQ(get_reg(v.reg), v.v) << reg_name(v.reg) << std::hex;
}

INSTANTIATE_TEST_SUITE_P(
    Flow, Restarts,
    testing::Values(
        // MOVEM loads that overwrite their base or index register before the faulting transfer.
        Restart{"movem_load_ind", {{A0, PAGE_MISSING - 8}},
                {{PAGE_MISSING - 8, 4, 0x11}, {PAGE_MISSING - 4, 4, 0x22}, {PAGE_MISSING, 4, 0x33}},
                {{D0, 0x11}, {A0, 0x22}, {A1, 0x33}}},
        Restart{"movem_load_postinc", {{A0, PAGE_MISSING - 8}},
                {{PAGE_MISSING - 8, 4, 0x11}, {PAGE_MISSING - 4, 4, 0x22}, {PAGE_MISSING, 4, 0x33}},
                {{D0, 0x11}, {A0, PAGE_MISSING + 4}, {A1, 0x33}}},
        Restart{"movem_load_d16", {{A0, PAGE_MISSING - 4}},
                {{PAGE_MISSING - 8, 4, 0x11}, {PAGE_MISSING - 4, 4, 0x22}, {PAGE_MISSING, 4, 0x33}},
                {{D0, 0x11}, {A0, 0x22}, {A1, 0x33}}},
        Restart{"movem_load_index", {{A2, 0x30000}, {D1, 0xFF8}},
                {{PAGE_MISSING - 8, 4, 0x11}, {PAGE_MISSING - 4, 4, 0x22}, {PAGE_MISSING, 4, 0x33}},
                {{D0, 0x11}, {D1, 0x22}, {D2, 0x33}}},
        // MOVE whose destination displacement is fetched from the missing page: A0 steps once.
        Restart{"move_postinc_d16", {{A0, 0x6000}, {A1, 0x6100}}, {{0x6000, 2, 0x1234}}, {{A0, 0x6002}},
                PAGE_MISSING - 2},
        // RTR whose return address lies in the missing page.
        Restart{"rtr_plain", {{A7, PAGE_MISSING - 2}},
                {{PAGE_MISSING - 2, 2, 0x0015}, {PAGE_MISSING, 4, CODE_AT + 2}},
                {{A7, PAGE_MISSING + 4}}}),
    [](const testing::TestParamInfo<Restart> &info) { return std::string(info.param.snip); });

TEST_F(FlowTest, MoveToSrArmsTraceAndDropsToUserMode) {
    place("move_imm_to_sr");
    regs.usp = 0x5000;
    regs.pc = CODE;
    step();
    EXPECT_EQ(regs.pc, CODE + 4);
    EXPECT_EQ(regs.t1, 1);
    EXPECT_EQ(regs.s, 0);
    EXPECT_EQ(regs.a[7], 0x5000u);
    EXPECT_TRUE(SPCFLAGS_TEST(SPC_TRACE));
}

TEST_F(FlowTest, StopWaitsWithTheNewSr) {
    place("stop_2000");
    regs.pc = CODE;
    step();
    EXPECT_EQ(regs.pc, CODE + 4);
    EXPECT_EQ(regs.stopped, 1);
    EXPECT_TRUE(SPCFLAGS_TEST(SPC_STOP));
    EXPECT_EQ(regs.intmask, 0u);
}

TEST_F(FlowTest, StopWithATracePendingDoesNotStop) {
    place("stop_2000");
    SPCFLAGS_SET(SPC_DO_TRACE);
    regs.pc = CODE;
    step();
    EXPECT_EQ(regs.pc, CODE + 4);
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_STOP));
}

TEST_F(FlowTest, EmulopReturnEndsTheLoopWithThePcOnTheOpcode) {
    place("emulop_return");
    regs.pc = CODE;
    step();
    EXPECT_EQ(regs.pc, CODE);
    EXPECT_EQ(quit_program, 1);
    EXPECT_TRUE(SPCFLAGS_TEST(SPC_BREAK));
}

// 0x7102 resets the CPU and goes on at the reset vector's PC + 2 with the caller's registers and SR,
// also when it runs on the master stack.
TEST_F(FlowTest, EmulopResetKeepsTheCallersRegistersAndSr) {
    constexpr uint32_t AT = 0x3000, RESET_PC = 0x4000;
    for (uint16_t sr : {0x2715, 0x3704}) {
        SCOPED_TRACE(sr);
        place("emulop_reset", AT);
        poke_l(4, RESET_PC);
        enable_mmu();
        set_reg(SR, sr);
        regs.isp = 0x7000;
        regs.msp = 0x9000;
        regs.a[7] = 0x6000;
        for (int i = 0; i < 8; i++)
            regs.d[i] = 0xD0 + i;
        regs.a[3] = 0xA3;
        regs.vbr = 0x100;
        regs.sfc = regs.dfc = 5;
        regs.cacr = 0x80008000;
        regs.caar = 0xFC;
        fpu_set_fpcr(0x30);
        regs.pc = AT;
        step();
        EXPECT_EQ(regs.pc, RESET_PC + 2);
        EXPECT_EQ(get_reg(SR), sr);
        EXPECT_EQ(regs.a[7], 0x6000u);
        EXPECT_EQ(regs.a[3], 0xA3u);
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(regs.d[i], 0xD0u + i);
        EXPECT_EQ(regs.vbr | regs.sfc | regs.dfc | regs.cacr | regs.caar, 0u);
        EXPECT_EQ(regs.tc & 0x8000, 0u) << "translation off";
        EXPECT_EQ(fpu_get_fpcr(), 0u);
    }
}

} // namespace

// A supervisor-only feature in slot 0 (id 0x00100000) that clobbers registers and answers 0x1234.
class ClobberingFeature : public NF_Base {
  public:
    const char *name() override { return "FLOW_TEST"; }
    bool isSuperOnly() override { return true; }
    int32_t dispatch(uint32_t fncode) override {
        calls++;
        for (int i = 1; i < 8; i++) regs.d[i] = 0xDEAD;
        regs.a[3] = 0xDEAD;
        return 0x1234 + (int32_t)fncode;
    }
    int calls = 0;
};

class NatfeatTest : public FlowTest {
  protected:
    void SetUp() override {
        FlowTest::SetUp();
        saved_cnt = nf_objs_cnt;
        saved_slot = nf_objects[0];
        nf_objects[0] = &feature;
        nf_objs_cnt = 1;
        place("natfeat_call");
        poke_l(0x5004, 0x00100002); // the id with sub-function 2
        regs.d[0] = 0xD0;
        regs.d[1] = 0xD1;
        regs.a[3] = 0xA3;
        regs.pc = CODE;
    }
    void TearDown() override {
        nf_objects[0] = saved_slot;
        nf_objs_cnt = saved_cnt;
        FlowTest::TearDown();
    }
    ClobberingFeature feature;
    uint32_t saved_cnt = 0;
    NF_Base *saved_slot = nullptr;
};

TEST_F(NatfeatTest, CallReturnsInD0AndKeepsTheOtherRegisters) {
    regs.a[7] = 0x5000;
    step();
    EXPECT_EQ(feature.calls, 1);
    EXPECT_EQ(regs.pc, CODE + 2);
    EXPECT_EQ(regs.d[0], 0x1236u);
    EXPECT_EQ(regs.d[1], 0xD1u);
    EXPECT_EQ(regs.a[3], 0xA3u);
}

// Refused in user mode: a privilege violation with the opcode's own address stacked, D0 untouched.
TEST_F(NatfeatTest, SupervisorOnlyFeatureRefusesUserModeAndStacksTheOpcode) {
    regs.sr = 0x0000;
    MakeFromSR();
    regs.a[7] = 0x5000;
    step();
    EXPECT_EQ(feature.calls, 0);
    EXPECT_EQ(at_vector(), 8);
    EXPECT_EQ(peek_l(regs.a[7] + 2), CODE);
    EXPECT_EQ(regs.d[0], 0xD0u);
}
