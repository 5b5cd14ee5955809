// The instructions without a parallel move, on code assembled by a56.
#include "dsp_fixture.h"

#include "dsp_programs/ops.h"

class DspOps : public DspCore {
  protected:
    void SetUp() override {
        DspCore::SetUp();
        load(ops_words);
    }
};

// The sixteen conditions of Jcc over every combination of the seven condition-code bits.
TEST_F(DspOps, SixteenConditions) {
    for (uint32_t ccr = 0; ccr < 128; ccr++) {
        const bool c = ccr & 1, v = ccr & 2, z = ccr & 4, n = ccr & 8, u = ccr & 16, e = ccr & 32,
                   l = ccr & 64;
        const bool holds[16] = {!c, n == v, !z, !n, !z && (u || e),  !e, !l, !z && n == v,
                                c,  n != v, z,  n,  z || (!u && !e), e,  l,  z || n != v};
        for (uint32_t cc = 0; cc < 16; cc++) {
            write_memory_raw(DSP_SPACE_P, 0x300, 0x0E0000 | (cc << 12) | 0x123);
            reg(DSP_REG_SR) = ccr;
            run_at(0x300);
            ASSERT_EQ(core->pc, holds[cc] ? 0x123 : 0x301) << "cc " << cc << " ccr " << ccr;
        }
    }
}

TEST_F(DspOps, DivSingleStepAndFractionalQuotient) {
    set_acc(0, 0x00100000000000ull);
    reg(DSP_REG_X0) = 0x400000;
    run_at(ops_o_div1);
    EXPECT_EQ(acc(0), 0xFFE00000000000ull);
    EXPECT_EQ(reg(DSP_REG_SR) & 3, 0u); // C and V clear
    // REP #24 DIV: the quotient of dividend/divisor as a 24-bit fraction in A0.
    const uint32_t pairs[][2] = {{0x100000, 0x400000},
                                 {0x123456, 0x654321},
                                 {0x000001, 0x7FFFFF},
                                 {0x3FFFFF, 0x400000},
                                 {0x2AAAAA, 0x555555}};
    for (auto [dividend, divisor] : pairs) {
        set_acc(0, (uint64_t)dividend << 24);
        reg(DSP_REG_X0) = divisor;
        reg(DSP_REG_SR) = 0;
        run_at(ops_o_divq, 25);
        EXPECT_EQ(core->pc, ops_o_divq + 2);
        EXPECT_EQ(reg(DSP_REG_A0), (uint32_t)(((uint64_t)dividend << 23) / divisor)) << std::hex << dividend;
    }
}

TEST_F(DspOps, NormThreeCases) {
    struct Case {
        uint64_t a;
        uint64_t want;
        uint32_t r0;
    };
    const Case cases[] = {
        {0x00200000000000ull, 0x00400000000000ull, 0x0F}, // E 0, U 1, Z 0: left
        {0x01000000000000ull, 0x00800000000000ull, 0x11}, // E 1: right
        {0, 0, 0x10},                                     // Z: nothing
    };
    for (const Case &c : cases) {
        set_acc(0, c.a);
        reg(DSP_REG_R0) = 0x10;
        reg(DSP_REG_SR) = 0x0003;                       // C and V, cleared or set by NORM
        write_memory_raw(DSP_SPACE_P, 0x300, 0x200003); // tst a
        run_at(0x300);
        run_at(ops_o_norm);
        EXPECT_EQ(acc(0), c.want) << std::hex << c.a;
        EXPECT_EQ(reg(DSP_REG_R0), c.r0);
        EXPECT_EQ(reg(DSP_REG_SR) & 3, 0u);
    }
}

TEST_F(DspOps, DoRepAndEnddo) {
    // DO #3 over one word: three passes, then SR, LA and LC as before.
    reg(DSP_REG_SR) = 0x0300;
    reg(DSP_REG_LA) = 0x1111;
    reg(DSP_REG_LC) = 0x2222;
    run_at(ops_o_doloop, 4);
    EXPECT_EQ(reg(DSP_REG_R1), 3u);
    EXPECT_EQ(core->pc, ops_o_do_end);
    EXPECT_EQ(reg(DSP_REG_SR), 0x0300u);
    EXPECT_EQ(reg(DSP_REG_LA), 0x1111u);
    EXPECT_EQ(reg(DSP_REG_LC), 0x2222u);
    EXPECT_EQ(reg(DSP_REG_SP), 0u);
    // REP #0: 65,536 passes, then LC back.
    run_at(ops_o_rep0);
    step(65535);
    EXPECT_EQ(core->pc, ops_o_rep0 + 1);
    step();
    EXPECT_EQ(core->pc, ops_o_rep0 + 2);
    EXPECT_EQ(reg(DSP_REG_LC), 0x2222u);
    // REP from A limited: $FFFF passes, L set.
    set_acc(0, 0x01000000000000ull);
    run_at(ops_o_repreg);
    EXPECT_EQ(reg(DSP_REG_LC), 0xFFFFu);
    EXPECT_TRUE(reg(DSP_REG_SR) & (1u << DSP_SR_L));
    core->rep_active = 0;
    pc_on_rep = false;
    // ENDDO inside DO #5: SR, LA and LC restored at once.
    reg(DSP_REG_SR) = 0x0001;
    reg(DSP_REG_LC) = 0x2222;
    run_at(ops_o_enddo, 2);
    EXPECT_EQ(reg(DSP_REG_SR), 0x0001u);
    EXPECT_EQ(reg(DSP_REG_LA), 0x1111u);
    EXPECT_EQ(reg(DSP_REG_LC), 0x2222u);
    EXPECT_EQ(reg(DSP_REG_SP), 0u);
    step(2);
    EXPECT_EQ(core->pc, ops_o_ed_end + 1);
    EXPECT_EQ(pauses, 0);
    // ENDDO on an empty stack pauses on both pops and keeps its registers.
    run_at(ops_o_enddo + 2);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(reg(DSP_REG_SR), 0x0001u);
}

// Immediate counts above 255 take their high four bits from bits 0-3 of the word: a count cut to its
// low byte would run $23 or $FF passes.
TEST_F(DspOps, DoAndRepImmediateCountsAboveAByte) {
    struct Case {
        uint32_t at, passes, end;
        int steps; // the DO or REP word, the passes, the loop's end
    } const cases[] = {
        {ops_o_rep123, 0x123, ops_o_rep123 + 2, 1 + 0x123},
        {ops_o_dofff, 0xFFF, ops_o_dofff_end, 1 + 0xFFF},
    };
    for (const Case &c : cases) {
        reg(DSP_REG_R1) = 0;
        reg(DSP_REG_LC) = 0x2222;
        reg(DSP_REG_SR) = 0;
        run_at(c.at, c.steps - 1);
        EXPECT_NE(core->pc, c.end) << std::hex << c.at;
        step();
        EXPECT_EQ(reg(DSP_REG_R1), c.passes) << std::hex << c.at;
        EXPECT_EQ(core->pc, c.end);
        EXPECT_EQ(reg(DSP_REG_LC), 0x2222u);
        EXPECT_EQ(reg(DSP_REG_SR) & (1u << DSP_SR_LF), 0u);
        EXPECT_EQ(core->rep_active, 0u);
    }
}

TEST_F(DspOps, MovecMovemMovep) {
    // MOVEC #0,SSH: only the counter.
    dsp_stack_push(0x1234, 0x5678);
    run_at(ops_o_movec1);
    EXPECT_EQ(reg(DSP_REG_SSH), 0u);
    EXPECT_EQ(core->ssh_stack[1], 0x1234);
    EXPECT_EQ(reg(DSP_REG_SP), 1u);
    reg(DSP_REG_SSH) = 7;
    run_at(ops_o_movec2);
    EXPECT_EQ(reg(DSP_REG_X0), 7u);
    EXPECT_EQ(reg(DSP_REG_SP), 1u);
    write_memory_raw(DSP_SPACE_X, 0x10, 0xABCDEF);
    run_at(ops_o_movec3);
    EXPECT_EQ(reg(DSP_REG_M0), 0xCDEFu);
    reg(DSP_REG_R1) = 0x20;
    run_at(ops_o_movec4);
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x20), 0xCDEFu);
    EXPECT_EQ(reg(DSP_REG_R1), 0x21u);
    set_acc(0, 0xFF000000000000ull); // limited to $800000, cut to 16 bits
    run_at(ops_o_movec5);
    EXPECT_EQ(reg(DSP_REG_LA), 0x0000u);
    EXPECT_TRUE(reg(DSP_REG_SR) & (1u << DSP_SR_L));
    // MOVEM both ways.
    set_acc(0, 0x00123456000000ull);
    run_at(ops_o_movem1);
    EXPECT_EQ(read_memory(DSP_SPACE_P, 0x300), 0x123456u);
    reg(DSP_REG_R1) = 0x300;
    run_at(ops_o_movem2);
    EXPECT_EQ(reg(DSP_REG_X1), 0x123456u);
    // MOVEP through the host port.
    host_send(0x0A0B0C);
    host_send(0x0D0E0F);
    run_at(ops_o_movep1);
    EXPECT_EQ(acc(0), 0x000A0B0C000000ull);
    EXPECT_TRUE(core->hsr & 1); // the second word moved in
    run_at(ops_o_movep2);
    EXPECT_EQ(host_receive(), 0x0A0B0Cu);
    run_at(ops_o_movep3);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFE0), 1u);
    write_memory_raw(DSP_SPACE_Y, 0x20, 0x777777);
    run_at(ops_o_movep4);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFE4), 0x777777u);
    reg(DSP_REG_R2) = 0x0310;
    run_at(ops_o_movep5);
    EXPECT_EQ(read_memory(DSP_SPACE_P, 0x310), 0x777777u);
}

TEST_F(DspOps, BitInstructions) {
    set_acc(0, 0x00123456000000ull);
    run_at(ops_o_bset23);
    EXPECT_EQ(acc(0), 0xFF923456000000ull);
    EXPECT_FALSE(reg(DSP_REG_SR) & 1);
    set_acc(1, 0xFF923456000000ull);
    run_at(ops_o_bclr23);
    EXPECT_EQ(acc(1), 0x00123456000000ull);
    EXPECT_TRUE(reg(DSP_REG_SR) & 1);
    write_memory_raw(DSP_SPACE_X, 5, 0x000008);
    run_at(ops_o_bchg3);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 5), 0u);
    EXPECT_TRUE(reg(DSP_REG_SR) & 1);
    // A bit test of X:$FFEB reads the host word.
    host_send(0x000004);
    host_send(0x000000);
    run_at(ops_o_btsthrx);
    EXPECT_TRUE(reg(DSP_REG_SR) & 1);
    EXPECT_EQ(core->hrx, 0u);
    // A bit number beyond the register's width leaves it within its width.
    reg(DSP_REG_R0) = 0x1234;
    run_at(ops_o_bset30);
    EXPECT_EQ(reg(DSP_REG_R0), 0x1234u);
    // JSSET on B1 pushes PC + 2 and SR and jumps.
    set_acc(1, 0x00000020000000ull);
    reg(DSP_REG_SR) = 0x0004;
    run_at(ops_o_jsset);
    EXPECT_EQ(core->pc, ops_o_jss_to);
    EXPECT_EQ(reg(DSP_REG_SP), 1u);
    EXPECT_EQ(core->ssh_stack[1], ops_o_jsset + 2);
    EXPECT_EQ(core->ssl_stack[1], 0x0004);
}

TEST_F(DspOps, TccBothRows) {
    reg(DSP_REG_X0) = 0x800001;
    reg(DSP_REG_SR) = 0; // GT holds, LT does not
    run_at(ops_o_tcc1);
    EXPECT_EQ(acc(0), 0xFF800001000000ull);
    reg(DSP_REG_SR) = 0x0008; // N: LT holds
    reg(DSP_REG_X0) = 0x000002;
    reg(DSP_REG_R1) = 0x4321;
    run_at(ops_o_tcc2);
    EXPECT_EQ(acc(0), 0x00000002000000ull);
    EXPECT_EQ(reg(DSP_REG_R2), 0x4321u);
    EXPECT_EQ(reg(DSP_REG_SR), 0x0008u);
    reg(DSP_REG_SR) = 0x0001; // CC fails
    set_acc(1, 0x12345678ABCDEFull);
    run_at(ops_o_tcc3);
    EXPECT_EQ(acc(0), 0x00000002000000ull);
    reg(DSP_REG_SR) = 0;
    run_at(ops_o_tcc3);
    EXPECT_EQ(acc(0), 0x12345678ABCDEFull);
}

TEST_F(DspOps, ReturnsCallsAndJumps) {
    // RTS and RTI on an empty stack pause, then continue at P:0.
    run_at(ops_o_rts);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(core->pc, 0);
    reg(DSP_REG_SR) = 0x0300;
    run_at(ops_o_rti);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(core->pc, 0);
    EXPECT_EQ(reg(DSP_REG_SR), 0u);
    // JSR and RTI.
    reg(DSP_REG_SR) = 0x0005;
    run_at(ops_o_jsr1);
    EXPECT_EQ(core->pc, ops_o_sub1);
    EXPECT_EQ(core->ssh_stack[1], ops_o_jsr1 + 2);
    reg(DSP_REG_SR) = 0;
    run_at(ops_o_rti);
    EXPECT_EQ(core->pc, ops_o_jsr1 + 2);
    EXPECT_EQ(reg(DSP_REG_SR), 0x0005u);
    run_at(ops_o_jmp);
    EXPECT_EQ(core->pc, ops_o_jmp_to);
    reg(DSP_REG_SR) = 0x0004; // Z
    run_at(ops_o_jcc);
    EXPECT_EQ(core->pc, ops_o_jcc + 2);
    run_at(ops_o_jscc);
    EXPECT_EQ(core->pc, ops_o_sub1);
    run_at(ops_o_rts);
    EXPECT_EQ(core->pc, ops_o_jscc + 2);
    EXPECT_EQ(reg(DSP_REG_SP), 0u);
    EXPECT_EQ(pauses, 2);
    // SWI is taken at the end of its own step with mask 3.
    write_memory_raw(DSP_SPACE_P, 0x06, 0x0D0086); // jsr hc_handler
    write_memory_raw(DSP_SPACE_P, 0x300, 0x000006);
    reg(DSP_REG_SR) = 0;
    testing::internal::CaptureStderr();
    run_at(0x300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Dsp: IPL: ffffffff    IPH_HI: ffffffff \n");
    EXPECT_EQ(core->pc, 0x06);
    EXPECT_EQ(reg(DSP_REG_SR), 0x0300u);
    // The long interrupt's JSR does not push again.
    step();
    EXPECT_EQ(core->pc, ops_o_hc_handler);
    EXPECT_EQ(reg(DSP_REG_SP), 1u);
    EXPECT_EQ(core->ssh_stack[1], 0x301);
    EXPECT_EQ(core->irq_state, 0);
}

TEST_F(DspOps, OriAndiLua) {
    run_at(ops_o_ori);
    EXPECT_EQ(reg(DSP_REG_SR), 1u);
    run_at(ops_o_andi);
    EXPECT_EQ(reg(DSP_REG_SR), 0u);
    reg(DSP_REG_OMR) = 6;
    run_at(ops_o_andomr);
    EXPECT_EQ(reg(DSP_REG_OMR), 0u);
    run_at(ops_o_orimr);
    EXPECT_EQ(reg(DSP_REG_SR), 0x0300u);
    reg(DSP_REG_R0) = 0x10;
    reg(DSP_REG_N0) = 5;
    run_at(ops_o_lua);
    EXPECT_EQ(reg(DSP_REG_R1), 0x15u);
    EXPECT_EQ(reg(DSP_REG_R0), 0x10u);
    reg(DSP_REG_R3) = 0x20;
    run_at(ops_o_luan);
    EXPECT_EQ(reg(DSP_REG_N5), 0x1Fu);
    EXPECT_EQ(reg(DSP_REG_R3), 0x20u);
}

// The idle points park (count a pause) and their near misses do not.
TEST_F(DspOps, IdleShapesPauseNearMissesDoNot) {
    struct Case {
        const char *name;
        uint32_t pc;
        int steps;
        int pauses;
    };
    const Case cases[] = {
        {"JCLR to itself", ops_o_i_self, 1, 1},
        {"JCLR over NOPs", ops_o_i_nops, 3, 1},
        {"JCLR over MOVEP #1,X:$FFE0", ops_o_i_movep, 2, 1},
        {"JMP to itself", ops_o_i_jmp, 1, 1},
        {"WAIT", ops_o_i_wait, 1, 1},
        {"STOP", ops_o_i_stop, 1, 1},
        {"JCLR to itself through an ea", ops_o_i_ea, 1, 1},
        {"JCLR on Y:$FFE9", ops_o_n_y, 1, 0},
        {"JCLR on bit 2", ops_o_n_bit2, 1, 0},
        {"JCLR on a register", ops_o_n_reg, 1, 0},
        {"JCLR over another instruction", ops_o_n_other, 3, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        core->hsr = 0;            // HRDF and HTDE clear: the JCLRs jump
        reg(DSP_REG_R5) = 0xFFE9; // for the ea form
        run_at(c.pc, c.steps);
        EXPECT_EQ(pauses, c.pauses) << c.name;
    }
    // With an interrupt due, an idle point does not park: the interrupt is taken instead.
    SetUp();
    core->hsr = 1u << DSP_HSR_HRDF;
    write_memory_raw(DSP_SPACE_X, 0xFFE8, 1 << DSP_HCR_HRIE);
    testing::internal::CaptureStderr();
    run_at(ops_o_i_jmp);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(core->pc, 0x20);
}
