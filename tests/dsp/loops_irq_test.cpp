// REP counting, DO-loop ends and the interrupt logic, from prepared states on code assembled by a56.
#include "dsp_fixture.h"

#include "dsp_programs/core.h"

class DspLoops : public DspCore {
  protected:
    void SetUp() override {
        DspCore::SetUp();
        load(core_words);
    }
    // As REP leaves things just before its own step's bookkeeping.
    void start_rep(uint32_t count) {
        core->rep_active = 1;
        pc_on_rep = true;
        reg(DSP_REG_LCSAVE) = 0x1234;
        reg(DSP_REG_LC) = count;
        core->pc = (uint16_t)core_rep_w;
    }
    std::string run_capturing(int n) {
        testing::internal::CaptureStderr();
        step(n);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(DspLoops, RepCountsAndRestoresLc) {
    start_rep(3);
    step(4);
    EXPECT_EQ(reg(DSP_REG_R1), 3u);
    EXPECT_EQ(core->pc, core_rep_a);
    EXPECT_EQ(reg(DSP_REG_LC), 0x1234u);
    EXPECT_EQ(core->rep_active, 0u);
}

TEST_F(DspLoops, RepOfZeroRunsSixtyFiveThousandTimesWithoutInterrupts) {
    write_memory_raw(DSP_SPACE_X, 0xFFE8, 1 << DSP_HCR_HCIE);
    host_write(CPU_HOST_CVR, 0x80 | 0x11); // vector $22: two zero words, a fast interrupt
    start_rep(0);
    reg(DSP_REG_M1) = 0; // reverse carry with N1 = 0: R1 stays, the count comes from the steps
    step(65536);
    EXPECT_EQ(core->pc, core_rep_b);
    EXPECT_TRUE(core->hsr & (1 << DSP_HSR_HCP));
    const std::string err = run_capturing(1);
    EXPECT_EQ(core->rep_active, 0u);
    EXPECT_EQ(reg(DSP_REG_LC), 0x1234u);
    EXPECT_EQ(err, "Dsp: IPL: 00000000    IPH_HI: 00000000 \n"); // taken right after the last pass
    EXPECT_EQ(core->pc, 0x22);
    EXPECT_EQ(core->irq_return_pc, core_rep_a);
}

TEST_F(DspLoops, DoLoopEndPopsSrAndLoopRegisters) {
    // As DO #2 leaves things: LA/LC of the outer level, then the loop's start and the old SR.
    reg(DSP_REG_SR) = 0x0301;
    dsp_stack_push(0x4444, 0x5555);
    dsp_stack_push(core_do_b, reg(DSP_REG_SR));
    reg(DSP_REG_SR) |= 1u << DSP_SR_LF;
    reg(DSP_REG_LA) = core_do_b;
    reg(DSP_REG_LC) = 2;
    run_at(core_do_b);
    EXPECT_EQ(core->pc, core_do_b);
    step();
    EXPECT_EQ(reg(DSP_REG_R1), 2u);
    EXPECT_EQ(core->pc, core_do_a);
    EXPECT_EQ(reg(DSP_REG_SR), 0x0301u);
    EXPECT_EQ(reg(DSP_REG_LA), 0x4444u);
    EXPECT_EQ(reg(DSP_REG_LC), 0x5555u);
    EXPECT_EQ(reg(DSP_REG_SP), 0u);
    EXPECT_EQ(pauses, 0);
}

TEST_F(DspLoops, LoopEndOnAnEmptyStackPausesTwiceAndKeepsRegisters) {
    reg(DSP_REG_SR) = 1u << DSP_SR_LF;
    reg(DSP_REG_LA) = core_do_b;
    reg(DSP_REG_LC) = 1;
    run_at(core_do_b);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(reg(DSP_REG_SR), 1u << DSP_SR_LF);
    EXPECT_EQ(reg(DSP_REG_LA), core_do_b);
    EXPECT_EQ(reg(DSP_REG_LC), 0u);
    EXPECT_EQ(core->pc, core_do_a);
}

// Stack counters set past the 15 levels never reach outside them.
TEST_F(DspLoops, StackCountersOutOfRange) {
    for (uint32_t c : {15u, 16u, 63u, 255u}) {
        SCOPED_TRACE(c);
        reg(DSP_REG_SP) = c;
        reg(DSP_REG_SSH) = reg(DSP_REG_SSL) = c;
        pauses = 0;
        EXPECT_FALSE(dsp_stack_push(1, 2));
        EXPECT_EQ(pauses, 1);
        uint32_t hi = 9, lo = 9;
        EXPECT_TRUE(dsp_stack_pop(&hi, &lo));
        EXPECT_EQ(reg(DSP_REG_SP), c - 1);
    }
    reg(DSP_REG_SP) = 1;
    reg(DSP_REG_SSH) = reg(DSP_REG_SSL) = 200;
    EXPECT_TRUE(dsp_stack_push(7, 8)); // SP 2, the entries' indices 201 name no level
    uint32_t hi, lo;
    EXPECT_TRUE(dsp_stack_pop(&hi, &lo));
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 0u);
}

TEST_F(DspLoops, PrioritiesOfHostAndSsi) {
    struct Case {
        uint32_t ipr, vector;
        const char *line;
    };
    const Case cases[] = {
        {0x2400, 0x0C, "Dsp: IPL: 00000000    IPH_HI: 00000001 \n"}, // host 1, SSI 2: SSI first
        {0x1800, 0x0A, "Dsp: IPL: 00000000    IPH_HI: 00000002 \n"}, // host 2, SSI 1: host first
        {0x0000, 0x0A, "Dsp: IPL: 00000000    IPH_HI: 00000000 \n"}, // equal: host first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vector);
        SetUp();
        write_memory_raw(DSP_SPACE_X, 0xFFFF, c.ipr);
        write_memory_raw(DSP_SPACE_X, 0xFFED, 1 << 15);
        write_memory_raw(DSP_SPACE_X, 0xFFEE, 0x80);
        write_memory_raw(DSP_SPACE_X, 0xFFE8, 1 << DSP_HCR_HCIE);
        host_write(CPU_HOST_CVR, 0x85);
        core->pc = (uint16_t)core_plain;
        EXPECT_EQ(run_capturing(1), c.line);
        EXPECT_EQ(core->pc, c.vector);
    }
    // SR mask 3 takes nothing; a mask above the source's level neither.
    SetUp();
    write_memory_raw(DSP_SPACE_X, 0xFFE8, 1 << DSP_HCR_HCIE);
    host_write(CPU_HOST_CVR, 0x85);
    reg(DSP_REG_SR) = 0x0100;
    EXPECT_FALSE(dsp_interrupt_due());
    run_at(core_plain);
    EXPECT_EQ(core->pc, core_plain + 1);
    write_memory_raw(DSP_SPACE_X, 0xFFFF, 0x0400);
    EXPECT_TRUE(dsp_interrupt_due());
}

TEST_F(DspLoops, LongInterruptPushesOnceAndRaisesTheMask) {
    struct Case {
        uint32_t ipr, mask;
    };
    for (const Case c : {Case{0x0000, 1}, Case{0x0400, 2}, Case{0x0800, 3}, Case{0x0C00, 3}}) {
        SCOPED_TRACE(c.ipr);
        SetUp();
        write_memory_raw(DSP_SPACE_X, 0xFFFF, c.ipr);
        write_memory_raw(DSP_SPACE_X, 0xFFE8, 1 << DSP_HCR_HCIE);
        host_write(CPU_HOST_CVR, 0x85);
        const uint32_t sr = 0x8C00 | 0x0045 | (1u << 12); // LF, S1, S0, some CCR, bit 12
        reg(DSP_REG_SR) = sr;
        core->pc = (uint16_t)core_plain;
        run_capturing(1);
        EXPECT_EQ(core->pc, core_hc_vec);
        EXPECT_EQ(core->irq_state, 2);
        EXPECT_EQ(reg(DSP_REG_SP), 1u);
        EXPECT_EQ(core->ssh_stack[1], core_plain + 1);
        EXPECT_EQ(core->ssl_stack[1], sr);
        EXPECT_EQ(reg(DSP_REG_SR), (sr & 0x50FF) | (c.mask << 8));
        EXPECT_EQ(host_read(CPU_HOST_CVR), 0x05);
        EXPECT_FALSE(core->hsr & (1 << DSP_HSR_HCP));
        // A second command of the same level waits for the mask to come down.
        host_write(CPU_HOST_CVR, 0x85);
        EXPECT_FALSE(dsp_interrupt_due());
    }
    // A full stack: the push pauses and is skipped, the rest of the dispatch goes on.
    SetUp();
    write_memory_raw(DSP_SPACE_X, 0xFFE8, 1 << DSP_HCR_HCIE);
    host_write(CPU_HOST_CVR, 0x85);
    reg(DSP_REG_SP) = 15;
    core->pc = (uint16_t)core_plain;
    run_capturing(1);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(reg(DSP_REG_SP), 15u);
    EXPECT_EQ(core->pc, core_hc_vec);
    EXPECT_EQ(reg(DSP_REG_SR), 0x0100u);
}

// A fast receive handler: the word the 68k sends while it runs waits and arrives intact after it.
TEST_F(DspLoops, FastReceiveInterruptKeepsTheNextWord) {
    reg(DSP_REG_R0) = 0xFFEB;
    reg(DSP_REG_R4) = 0x0010;
    write_memory_raw(DSP_SPACE_X, 0xFFE8, 1 << DSP_HCR_HRIE);
    host_send(0x111111);
    core->pc = (uint16_t)core_plain;
    const uint32_t sr = reg(DSP_REG_SR);
    run_capturing(1);
    EXPECT_EQ(core->pc, core_hrx_vec);
    EXPECT_TRUE(core->hsr & (1 << DSP_HSR_HRDF)); // taking it leaves HRDF alone
    host_send(0x222222);                          // the handler has not read HRX yet
    run_capturing(2);
    EXPECT_EQ(core->pc, core_plain + 1); // back after the two vector words
    EXPECT_EQ(reg(DSP_REG_SP), 0u);
    EXPECT_EQ(reg(DSP_REG_SR), sr);
    run_capturing(3); // taken again for the second word
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x10), 0x111111u);
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x11), 0x222222u);
    EXPECT_FALSE(core->hsr & (1 << DSP_HSR_HRDF));
    EXPECT_FALSE(dsp_interrupt_due());
}

TEST_F(DspLoops, TransmitInterruptNeedsHtieAndHtde) {
    core->pc = (uint16_t)core_plain;
    step();
    EXPECT_EQ(core->pc, core_plain + 1);             // HTDE set but HTIE clear
    write_memory_raw(DSP_SPACE_X, 0xFFEB, 0x123456); // the 68k's bytes take it: HTDE stays set
    write_memory_raw(DSP_SPACE_X, 0xFFEB, 0x654321); // this one waits: HTDE clear
    write_memory_raw(DSP_SPACE_X, 0xFFE8, 1 << DSP_HCR_HTIE);
    step();
    EXPECT_EQ(core->pc, core_plain + 2);
    EXPECT_EQ(host_receive(), 0x123456u); // moves the waiting word on, HTDE set again
    EXPECT_EQ(run_capturing(1), "Dsp: IPL: 00000000    IPH_HI: 00000000 \n");
    EXPECT_EQ(core->pc, 0x22);
    EXPECT_TRUE(core->hsr & (1 << DSP_HSR_HTDE)); // taking it leaves HTDE alone
}
