// The execution loop: the interrupt pass, STOP and its wake-up from other threads, tracing, breaks,
// restart and the debugger request of the signal path.
#include "loop_support.h"

#include <chrono>
#include <thread>

#include "cpu/instructions/control.h"

using namespace std::chrono_literals;

// The three stacks lie far apart, so the address where a frame turns up shows which stack pointer
// was live when it was pushed.
constexpr uint32_t USP = 0x5000, ISP = 0x8000, MSP = 0x9000;

// STOP as its family does it, for as long as that family is not built.
static void stand_in_stop(uint32_t) {
    // The immediate word is read before MakeFromSR runs, so the fetch still happens in the mode
    // that was current when the instruction started.
    regs.sr = (uint16_t)mmu_get_iword(regs.pc + 2);
    MakeFromSR();
    regs.stopped = 1;
    regs.pc += 4;
    // With a trace already armed, SPC_STOP stays clear although regs.stopped is set.
    if (!SPCFLAGS_TEST(SPC_DO_TRACE)) SPCFLAGS_SET(SPC_STOP);
}

class ExecLoopTest : public LoopTest {
  protected:
    void use_stop() {
        // The list destroys the entry in TearDown, which puts the old handler back.
        if constexpr (is_placeholder<i_STOP>) handlers.emplace_back(0x4E72, stand_in_stop);
    }
};

TEST_F(ExecLoopTest, InterruptPassByLevel) {
    struct Case {
        const char *name;
        uint32_t flags;
        uint32_t mask;
        std::vector<int> accepted; // in order of acceptance; the last one's frame is on top
        uint32_t final_mask;
        uint32_t left;
    };
    // The mask rises with each acceptance. In the first row it goes 0, 3, 4, 5, so each later
    // request still outranks it and the frames nest. In the fifth row level 5 raises it to 5,
    // which leaves the SCC request pending. A source that is asked and delivers nothing loses its
    // flag, while a masked one keeps it.
    const Case cases[] = {
        {"three autovectors in one pass", SPC_INT3 | SPC_VBL | SPC_INT5, 0, {27, 28, 29}, 5, 0},
        {"level 3 at mask 2", SPC_INT3, 2, {27}, 3, 0},
        {"level 3 at mask 3 waits", SPC_INT3, 3, {}, 3, SPC_INT3},
        {"VBL at mask 4 waits", SPC_VBL, 4, {}, 4, SPC_VBL},
        {"level 5 wins over the SCC", SPC_INT5 | SPC_SCC, 4, {29}, 5, SPC_SCC},
        {"SCC with nothing to deliver", SPC_SCC, 0, {}, 0, 0},
        {"MFP with nothing to deliver", SPC_MFP, 0, {}, 0, 0},
        {"MFP masked at 6 is not asked", SPC_MFP, 6, {}, 6, SPC_MFP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enter((uint16_t)(0x2000 | (c.mask << 8)), USP, ISP, MSP);
        regs.pc = CODE;
        SPCFLAGS_SET(c.flags);
        EXPECT_EQ(m68k_do_specialties(), 0);
        EXPECT_EQ(regs.intmask, c.final_mask);
        EXPECT_EQ(regs.spcflags, c.left);
        // Each frame is 8 bytes, so three acceptances leave A7 at ISP - 24.
        EXPECT_EQ(regs.a[7], ISP - 8 * c.accepted.size());
        // Walk the frames from the bottom: each stacks the mask and PC that the previous acceptance left.
        uint32_t mask = c.mask, pc = CODE;
        for (size_t i = 0; i < c.accepted.size(); i++) {
            const Frame f = frame_at(ISP - 8 * (i + 1));
            EXPECT_EQ(f.format_vector, c.accepted[i] * 4);
            EXPECT_EQ(f.sr, 0x2000 | (mask << 8));
            EXPECT_EQ(f.pc, pc);
            // An autovector is 24 plus its level: vector 27 sets mask 3, so the next frame up must
            // hold SR 0x2300.
            mask = (uint32_t)(c.accepted[i] - 24);
            pc = stub(c.accepted[i]);
        }
        if (!c.accepted.empty()) {
            EXPECT_EQ(regs.pc, stub(c.accepted.back()));
        }
        // The rows that wait leave their request pending, and it would be taken in the next row.
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }
}

TEST_F(ExecLoopTest, InterruptFromTheSpecialPassWithMasterBitSet) {
    enter(0x1000, USP, ISP, MSP); // user mode, M set, mask 0
    regs.pc = CODE;
    TriggerVBL();
    m68k_do_specialties();
    // With M set the real frame goes to the master stack. A format 1 frame with the same vector,
    // 0x1070, then goes to the interrupt stack, and M is cleared.
    EXPECT_EQ(frame_at(MSP - 8).format_vector, 28 * 4);
    EXPECT_EQ(frame_at(ISP - 8).format_vector, 0x1000 | (28 * 4));
    EXPECT_EQ(regs.m, 0);
    EXPECT_EQ(regs.intmask, 4u);
}

TEST_F(ExecLoopTest, StopWokenByTriggerFromAnotherThread) {
    use_stop();
    load_words(CODE, {0x4E72, 0x2300});   // STOP #$2300
    load_words(0x2000, {0x4E72, 0x2700}); // the VBL handler stops again, with everything masked
    poke_l(28 * 4, 0x2000);

    // The first request has to end the wait at mask 3, the second the one at mask 7, where only a
    // break gets through.
    std::thread other([] {
        std::this_thread::sleep_for(20ms);
        TriggerVBL();
        std::this_thread::sleep_for(20ms);
        Quit680x0();
    });
    m68k_execute();
    other.join();

    const Frame f = frame_at(ISP - 8);
    EXPECT_EQ(f.sr, 0x2300);
    EXPECT_EQ(f.pc, CODE + 4);
    EXPECT_EQ(f.format_vector, 28 * 4);
    // The mask is 4 on acceptance and 7 once the handler's STOP has loaded 0x2700. The quit may
    // land on either side of that STOP.
    EXPECT_GE(regs.intmask, 4u);
    EXPECT_EQ(quit_program, 1);
}

TEST_F(ExecLoopTest, BreakWhileStoppedLeavesStopSet) {
    use_stop();
    load_words(CODE, {0x4E72, 0x2700});
    std::thread other([] {
        std::this_thread::sleep_for(20ms);
        Quit680x0();
    });
    m68k_execute();
    other.join();
    EXPECT_TRUE(SPCFLAGS_TEST(SPC_STOP));
    EXPECT_EQ(regs.stopped, 1);
    EXPECT_EQ(regs.pc, CODE + 4);
}

TEST_F(ExecLoopTest, StopWaitSeesABreakSetWithoutSignal) {
    // The signal path may only set bits; the wait must still notice within its own time.
    use_stop();
    load_words(CODE, {0x4E72, 0x2700});
    std::thread other([] {
        std::this_thread::sleep_for(20ms);
        // The quit flag is stored before the break bit, so a loop that sees the bit also finds the
        // flag set.
        __atomic_store_n(&quit_program, 1, __ATOMIC_RELEASE);
        __atomic_or_fetch(&regs.spcflags, SPC_BREAK, __ATOMIC_ACQ_REL);
    });
    m68k_execute();
    other.join();
    EXPECT_EQ(regs.pc, CODE + 4);
}

TEST_F(ExecLoopTest, TraceWithT1) {
    load_words(CODE, {OP_NOP, OP_NOP});
    load_words(0x2000, {OP_QUIT});
    poke_l(9 * 4, 0x2000);
    // 0x8700 is T1 in user mode with mask 7, so the code runs on USP and the trace frame lands on
    // ISP.
    enter(0x8700, USP, ISP, MSP);
    regs.pc = CODE;
    m68k_execute();
    // The first instruction arms the trace; the second one is traced.
    const Frame f = frame_at(ISP - 12);
    EXPECT_EQ(f.sr, 0x8700);
    EXPECT_EQ(f.pc, CODE + 4);
    // Format 2 with offset 9 * 4 = 0x24. This frame is 12 bytes and adds the address of the traced
    // instruction, while its PC is that of the next one.
    EXPECT_EQ(f.format_vector, 0x2024);
    EXPECT_EQ(f.address, CODE + 2);
    EXPECT_EQ(regs.a[7], ISP - 12); // the handler ran untraced
    EXPECT_EQ(regs.pc, 0x2002u);
    EXPECT_EQ(regs.t1, 0);
}

TEST_F(ExecLoopTest, TraceWithT0ArmsOnFlowChanges) {
    struct Case {
        const char *name;
        uint16_t opcode;
        uint32_t cznv;
        uint32_t d0;
        bool arms;
    };
    // Whether a branch counts as a flow change is worked out from the flags and D0 before it runs.
    // DBcc counts in the low word only, so 0x10000 acts as 0 and falls through, and DBEQ with Z
    // set ends its loop whatever the counter holds.
    const Case cases[] = {
        {"BEQ, Z clear", 0x6702, 0, 0, false},
        {"BEQ, Z set", 0x6702, FLAGVAL_Z, 0, true},
        {"BRA", 0x6002, 0, 0, true},
        {"BSR", 0x6100, 0, 0, true},
        {"DBRA, counter 0", 0x51C8, 0, 0, false},
        {"DBRA, counter 5", 0x51C8, 0, 5, true},
        {"DBRA, counter 0x10000", 0x51C8, 0, 0x10000, false},
        {"DBEQ, Z set", 0x57C8, FLAGVAL_Z, 5, false},
        {"JSR", 0x4E90, 0, 0, true},
        {"JMP", 0x4ED0, 0, 0, true},
        {"STOP", 0x4E72, 0, 0, true},
        {"RTE", 0x4E73, 0, 0, false},
        {"RTD", 0x4E74, 0, 0, true},
        {"RTS", 0x4E75, 0, 0, true},
        {"TRAPV", 0x4E76, 0, 0, true},
        {"RTR", 0x4E77, 0, 0, true},
        {"NOP", 0x4E71, 0, 0, false},
        {"MOVEQ", 0x7001, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enter(0x4700, USP, ISP, MSP);
        // The special pass only looks at the opcode and does not run it, so no extension words are
        // needed.
        load_words(CODE, {c.opcode});
        regs.pc = CODE;
        regflags.cznv = c.cznv;
        regs.d[0] = c.d0;
        last_trace_ad = 0;
        m68k_do_specialties();
        EXPECT_EQ(SPCFLAGS_TEST(SPC_DO_TRACE), c.arms);
        // An instruction that does not arm the trace leaves the request standing for the next one.
        EXPECT_EQ(SPCFLAGS_TEST(SPC_TRACE), !c.arms);
        EXPECT_EQ(last_trace_ad, c.arms ? CODE : 0u);
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }
}

// A handler is a plain function pointer without context, so the count lives at file level.
static int restart_calls;
static void restart_then_quit(uint32_t) {
    if (restart_calls++ == 0)
        Restart680x0();
    else
        Quit680x0();
    // After the restart the reset replaces this PC; after the quit it is the final one, CODE + 2.
    regs.pc += 2;
}

TEST_F(ExecLoopTest, RestartResetsTheCpuAndGoesOn) {
    handlers.emplace_back(0xA0F8, restart_then_quit);
    restart_calls = 0;
    load_words(CODE, {0xA0F8});
    // Starting in user mode with mask 0 makes the S and mask checks below prove that the reset
    // took place.
    enter(0x0000, USP, ISP, MSP);
    regs.d[3] = 0x12345678;
    regs.pc = CODE;
    m68k_execute();
    // The reset vector brought the CPU back to CODE, where the second call quit.
    EXPECT_EQ(restart_calls, 2);
    EXPECT_EQ(regs.pc, CODE + 2);
    EXPECT_EQ(regs.s, 1);
    EXPECT_EQ(regs.intmask, 7u);
    EXPECT_EQ(regs.a[7], STACK_TOP);
    EXPECT_EQ(regs.d[3], 0x12345678u);
}

TEST_F(ExecLoopTest, DebuggerRequestFromTheSignalPath) {
    m68k_request_debugger();
    EXPECT_EQ(m68k_do_specialties(), 1);
    EXPECT_EQ(debugging, 1);
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_BREAK));
    // Taken once.
    SPCFLAGS_SET(SPC_BREAK);
    // Cleared so that a request left over from the first pass would show. A bare break still
    // returns 1 to leave the loop, but does not turn debugging on.
    debugging = 0;
    EXPECT_EQ(m68k_do_specialties(), 1);
    EXPECT_EQ(debugging, 0);
}
