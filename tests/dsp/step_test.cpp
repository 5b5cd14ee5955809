// The instruction step on DSP code assembled by a56: routes, parallel moves, addressing, REP, DO-loop
// ends and interrupts.
#include "dsp_fixture.h"

#include "dsp_programs/core.h"

#include <vector>

// Runs single DSP instructions from one assembled program and compares registers, accumulators and
// memory with worked-out results. SetUp prepares the fixture's core and loads that program; a test
// then puts values in the registers, starts at a label with run_at and looks at what changed. The
// larger tests go through tables of rows, one row to a case. State lives in the core between runs,
// so some checks build on the run before, while ParallelMoves sets the fixture up again for each
// row.
class DspStep : public DspCore {
  protected:
    void SetUp() override {
        // The base set-up comes first, because the program is loaded into the core it prepares.
        DspCore::SetUp();
        load(core_words);
    }
};

// The three runs share one state: R0 and A must come through the first two untouched, since the
// third starts from them.
TEST_F(DspStep, RoutesOfTheDecode) {
    // $200000: nothing but PC.
    set_acc(0, 0x00123456ABCDEFull);
    reg(DSP_REG_R0) = 0x10;
    // Makes the class 0 update visible: a step of 2 cannot be mistaken for an ordinary increment
    // or decrement.
    reg(DSP_REG_N0) = 2;
    reg(DSP_REG_X0) = 0x400000;
    run_at(core_r_none);
    EXPECT_EQ(core->pc, core_r_none + 1);
    EXPECT_EQ(acc(0), 0x00123456ABCDEFull);
    // $08xxxx with bit 14 set is not a parallel move: nothing of class 0 happens.
    run_at(core_r_movep);
    EXPECT_EQ(acc(0), 0x00123456ABCDEFull);
    EXPECT_EQ(reg(DSP_REG_R0), 0x10u);
    // $080000: class 0, A to X:(R0)-N0 and x0 to A.
    run_at(core_r_pm0);
    // The store uses R0 from before its update and A from before x0 replaces it, so the middle
    // word of the old A, 0x123456, lands at $10.
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0x10), 0x123456u);
    // A 24-bit value moved to a whole accumulator fills the middle word, clears the low one and
    // extends the sign; 0x400000 is positive, so the top byte is 00.
    EXPECT_EQ(acc(0), 0x00400000000000ull);
    EXPECT_EQ(reg(DSP_REG_R0), 0x0Eu);
}

TEST_F(DspStep, UndefinedWordIsReportedOnceAndParks) {
    reg(DSP_REG_R0) = 0x10;
    testing::internal::CaptureStderr();
    run_at(core_undef, 5);
    const std::string err = testing::internal::GetCapturedStderr();
    // Five steps on the same word must leave exactly one line, so the whole captured text is
    // compared.
    EXPECT_EQ(err, "Dsp: 0x0043: 0x205808 unknown instruction\n");
    EXPECT_EQ(core->pc, core_undef);
    EXPECT_EQ(reg(DSP_REG_R0), 0x10u); // its move is not repeated
    EXPECT_EQ(pauses, 5);
    // An interrupt that is due is still taken, and then no pause.
    reg(DSP_REG_R0) = 0xFFEB;
    // Enables the host receive interrupt before the word is sent, so that the interrupt is due
    // when the next step begins.
    write_memory_raw(DSP_SPACE_X, 0xFFE8, 1 << DSP_HCR_HRIE);
    host_send(0x000042);
    testing::internal::CaptureStderr();
    step();
    testing::internal::GetCapturedStderr();
    // The count stays at the five pauses from above, which shows that the sixth step did not
    // pause.
    EXPECT_EQ(pauses, 5);
    EXPECT_EQ(core->pc, core_hrx_vec);
}

// One row of ParallelMoves. Accumulators are 56-bit values written as top byte, middle word and
// low word: 0x00123456ABCDEF is 00, 123456, ABCDEF.
struct MoveCase {
    const char *name;
    uint32_t pc;
    std::vector<std::pair<int, uint32_t>> regs;      // before
    uint64_t a, b;                                   // before
    uint32_t sr;                                     // before
    // Only the registers listed here are compared; a change to another one goes unnoticed.
    std::vector<std::pair<int, uint32_t>> expect;    // registers after
    uint64_t expect_a, expect_b;                     // after
    // Space 0 is X and 1 is Y. In the L: rows the high word goes to X and the low word to Y.
    std::vector<std::array<uint32_t, 3>> expect_mem; // space, address, value after
};

TEST_F(DspStep, ParallelMoves) {
    // Set when a stored accumulator is limited: 0x00800000000000 does not fit in 24 signed bits,
    // so 0x7FFFFF is stored and L is set, while 0xFF800000000000 fits as 0x800000 and leaves L
    // alone.
    const uint32_t L = 1 << DSP_SR_L;
    // The local names run one ahead of the SR bits: S1 is bit S0 and S2 is bit S1. With S2 set,
    // 0x00400000000000 doubles out of range and is limited to 0x7FFFFF.
    const uint32_t S1 = 1 << DSP_SR_S0, S2 = 1 << DSP_SR_S1;
    // Marks an accumulator that is not compared. It has bits above the 56 of an accumulator, so it
    // cannot clash with a real expected value.
    const uint64_t keep = ~0ull;
    // clang-format off
    const MoveCase cases[] = {
        {"limit in range", core_lim, {{DSP_REG_R0, 5}}, 0x007FFFFF000000ull, 0, 0,
         {{DSP_REG_SR, 0}}, keep, keep, {{0, 5, 0x7FFFFF}}},
        {"limit positive", core_lim, {{DSP_REG_R0, 5}}, 0x00800000000000ull, 0, 0,
         {{DSP_REG_SR, L}}, keep, keep, {{0, 5, 0x7FFFFF}}},
        {"limit negative in range", core_lim, {{DSP_REG_R0, 5}}, 0xFF800000000000ull, 0, 0,
         {{DSP_REG_SR, 0}}, keep, keep, {{0, 5, 0x800000}}},
        {"limit negative", core_lim, {{DSP_REG_R0, 5}}, 0xFE800000000000ull, 0, 0,
         {{DSP_REG_SR, L}}, keep, keep, {{0, 5, 0x800000}}},
        {"scale down in range", core_lim, {{DSP_REG_R0, 5}}, 0x00800000000000ull, 0, S1,
         {{DSP_REG_SR, S1}}, keep, keep, {{0, 5, 0x800000}}},
        {"scale up out of range", core_lim, {{DSP_REG_R0, 5}}, 0x00400000000000ull, 0, S2,
         {{DSP_REG_SR, S2 | L}}, keep, keep, {{0, 5, 0x7FFFFF}}},
        {"L stays set", core_lim, {{DSP_REG_R0, 5}}, 0, 0, L,
         {{DSP_REG_SR, L}}, keep, keep, {{0, 5, 0}}},
        {"imm x0", core_ims_x0, {}, 0, 0, 0, {{DSP_REG_X0, 0x800000}}, keep, keep, {}},
        {"imm a", core_ims_a, {}, 0x00111111222222ull, 0, 0, {}, 0xFF800000000000ull, keep, {}},
        {"imm r0", core_ims_r0, {}, 0, 0, 0, {{DSP_REG_R0, 0x80}}, keep, keep, {}},
        {"imm a0", core_ims_a0, {}, 0x00111111222222ull, 0, 0, {}, 0x00111111000080ull, keep, {}},
        {"x0 to r0", core_rr_r0, {{DSP_REG_X0, 0x123456}}, 0, 0, 0, {{DSP_REG_R0, 0x3456}}, keep, keep, {}},
        {"x0 to a", core_rr_a, {{DSP_REG_X0, 0x123456}}, 0xFF0000000000FFull, 0, 0, {}, 0x00123456000000ull, keep, {}},
        {"L: A limited", core_l_wa, {{DSP_REG_R1, 3}}, 0x01000000000000ull, 0, 0,
         {{DSP_REG_SR, L}}, keep, keep, {{0, 3, 0x7FFFFF}, {1, 3, 0xFFFFFF}}},
        {"L: A negative limited", core_l_wa, {{DSP_REG_R1, 3}}, 0x80000000000000ull, 0, 0,
         {{DSP_REG_SR, L}}, keep, keep, {{0, 3, 0x800000}, {1, 3, 0}}},
        {"L: A in range", core_l_wa, {{DSP_REG_R1, 3}}, 0xFF876543123456ull, 0, 0,
         {{DSP_REG_SR, 0}}, keep, keep, {{0, 3, 0x876543}, {1, 3, 0x123456}}},
        {"L: read B10", core_l_rb10, {{DSP_REG_R1, 7}}, 0, 0x55000000000000ull, 0,
         {}, keep, 0x55ABCDEF123456ull, {}},
        {"L: read AB", core_l_rab, {}, 0, 0, 0, {}, 0xFF900000000000ull, 0x00100000000000ull, {}},
        {"L: write X", core_l_wx, {{DSP_REG_X1, 0x111111}, {DSP_REG_X0, 0x222222}}, 0, 0, 0,
         {}, keep, keep, {{0, 0x20, 0x111111}, {1, 0x20, 0x222222}}},
        {"X:Y: read", core_xy, {{DSP_REG_R0, 7}, {DSP_REG_R4, 3}}, 0, 0, 0,
         {{DSP_REG_X0, 0xABCDEF}, {DSP_REG_Y0, 0x123456}, {DSP_REG_R0, 8}, {DSP_REG_R4, 4}}, keep, keep, {}},
        {"X:Y: write limited", core_xy_w, {{DSP_REG_R0, 0x30}, {DSP_REG_N0, 4}, {DSP_REG_R4, 0x31}},
         0x01000000000000ull, 0xFF812345000000ull, 0,
         {{DSP_REG_R0, 0x34}, {DSP_REG_R4, 0x30}, {DSP_REG_SR, L}}, keep, keep,
         {{0, 0x30, 0x7FFFFF}, {1, 0x31, 0x812345}}},
        {"X:R", core_xr, {{DSP_REG_R0, 7}}, 0x00345678000000ull, 0, 0,
         {{DSP_REG_X0, 0xABCDEF}, {DSP_REG_Y0, 0x345678}, {DSP_REG_R0, 8}}, keep, keep, {}},
        {"R:Y", core_ry, {{DSP_REG_R4, 3}}, 0xFF000000000000ull, 0, 0,
         {{DSP_REG_X0, 0x800000}, {DSP_REG_Y1, 0x123456}, {DSP_REG_SR, L}}, keep, keep, {}},
        {"immediate long", core_ximm, {}, 0, 0, 0, {{DSP_REG_X1, 0x123456}}, keep, keep, {}},
        {"immediate and R", core_xyimm, {}, 0x00111111000000ull, 0, 0,
         {{DSP_REG_X0, 0x654321}, {DSP_REG_Y1, 0x111111}}, keep, keep, {}},
        {"(Rn+Nn)", core_upd_pn, {{DSP_REG_R0, 5}, {DSP_REG_N0, 2}}, 0, 0, 0,
         {{DSP_REG_X1, 0xABCDEF}, {DSP_REG_R0, 5}}, keep, keep, {}},
        {"-(Rn)", core_upd_pre, {{DSP_REG_R0, 8}}, 0, 0, 0,
         {{DSP_REG_X1, 0xABCDEF}, {DSP_REG_R0, 7}}, keep, keep, {}},
        {"move into the operation's destination", core_own, {{DSP_REG_R0, 7}, {DSP_REG_X0, 0x100000}},
         0x00100000000000ull, 0, 0, {}, 0xFFABCDEF000000ull, keep, {}},
    };
    // clang-format on
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the row from the fixture's set-up instead of the previous row's leftovers; it has
        // to precede the memory and register writes below.
        SetUp();
        // Address 7 is reached in several ways: directly, as 5 + 2 by (Rn+Nn) and as 8 - 1 by
        // -(Rn). With Y:7 it also forms the long word ABCDEF:123456 read into B10.
        write_memory_raw(DSP_SPACE_X, 7, 0xABCDEF);
        write_memory_raw(DSP_SPACE_Y, 7, 0x123456);
        write_memory_raw(DSP_SPACE_Y, 3, 0x123456);
        write_memory_raw(DSP_SPACE_X, 7 + 0, 0xABCDEF);
        // For the AB read: 0x900000 has its sign bit set and gives A a top byte of FF, while
        // 0x100000 from Y gives B 00.
        write_memory_raw(DSP_SPACE_X, 0x10, 0x900000);
        write_memory_raw(DSP_SPACE_Y, 0x10, 0x100000);
        write_memory_raw(DSP_SPACE_X, 7, 0xABCDEF);
        for (auto [n, v] : c.regs)
            reg(n) = v;
        set_acc(0, c.a);
        set_acc(1, c.b);
        // SR comes from its own field after the register list, so an SR entry in regs would be
        // overwritten.
        reg(DSP_REG_SR) = c.sr;
        run_at(c.pc);
        for (auto [n, v] : c.expect)
            EXPECT_EQ(reg(n), v) << "register " << n;
        // In the last row this shows that the moved word wins over the operation's result when
        // both go to A.
        if (c.expect_a != keep) {
            EXPECT_EQ(acc(0), c.expect_a);
        }
        if (c.expect_b != keep) {
            EXPECT_EQ(acc(1), c.expect_b);
        }
        for (auto m : c.expect_mem)
            EXPECT_EQ(read_memory((int)m[0], m[1]), m[2]) << m[0] << ":" << m[1];
    }
}

// Sequences of (R0)+ or (R0)- under the modifiers.
TEST_F(DspStep, AddressModifiers) {
    // R0 is set once per row and then carried from step to step, so each expected value is the
    // start of the next update.
    struct Seq {
        const char *name;
        // For a modulo buffer m0 is the size less one, and the buffer starts at a multiple of the
        // next power of two: m0 = 4 gives five words in a block of eight, 0x10 to 0x14.
        uint32_t m0, n0, r0;
        bool minus;
        std::vector<uint32_t> expect;
    };
    // A modulo result past the last word has the size taken off once: 0x17 + 1 = 0x18 becomes
    // 0x13, and 0x17 - 1 = 0x16 becomes 0x11. Below the first word it is added: 0x0F becomes 0x14.
    // In reverse carry the carry moves towards bit 0, so adding 4 to 4 gives 2.
    const Seq seqs[] = {
        {"modulo 8 up", 7, 0, 0x0005, false, {0x0006, 0x0007, 0x0000, 0x0001}},
        {"modulo 8 down", 7, 0, 0x0001, true, {0x0000, 0x0007, 0x0006}},
        {"modulo 8 at the top", 7, 0, 0xFFFF, false, {0xFFF8, 0xFFF9}},
        {"modulo 5", 4, 0, 0x0013, false, {0x0014, 0x0010, 0x0011}},
        {"modulo 5 down", 4, 0, 0x0011, true, {0x0010, 0x0014, 0x0013}},
        {"modulo 5 from above the buffer", 4, 0, 0x0017, false, {0x0013, 0x0014, 0x0010}},
        {"modulo 5 down from above the buffer", 4, 0, 0x0017, true, {0x0011, 0x0010, 0x0014}},
        {"modulo 5 down from just above the buffer", 4, 0, 0x0015, true, {0x0014, 0x0013}},
        {"modulo 5 down from two above the buffer", 4, 0, 0x0016, true, {0x0010, 0x0014}},
        {"reverse carry", 0, 4, 0x0000, false, {4, 2, 6, 1, 5, 3, 7, 0}},
        {"reverse carry down", 0, 4, 0x0000, true, {4, 2, 6, 1, 5, 3, 7, 0}},
        {"reverse carry keeps high bits", 0, 4, 0x1230, false, {0x1234, 0x1232}},
        {"reverse carry with N0 = 0", 0, 0, 0x1235, false, {0x1235, 0x1235}},
        {"no update", 0x9000, 0, 0x0040, false, {0x0040}},
        {"linear", 0xFFFF, 0, 0xFFFF, false, {0x0000, 0x0001}},
    };
    for (const Seq &q : seqs) {
        SCOPED_TRACE(q.name);
        // There is no new set-up between rows, so each row writes all three registers that the
        // update depends on.
        reg(DSP_REG_M0) = q.m0;
        reg(DSP_REG_N0) = q.n0;
        reg(DSP_REG_R0) = q.r0;
        for (uint32_t e : q.expect) {
            run_at(q.minus ? core_upd_m : core_upd_p);
            EXPECT_EQ(reg(DSP_REG_R0), e);
        }
    }
    // Modulo by +Nn, with multiple wrap when Nn is the power of two above the modulus.
    struct Off {
        uint32_t m0, r0;
        int32_t n0;
        uint32_t expect;
    };
    // For example 6 + 3 = 9 passes 7 and wraps to 1. An offset that is a multiple of the block
    // size skips the wrap: with m0 = 9 the block is 16 words, and 3 + 32 stays 0x23.
    const Off offs[] = {
        {7, 0x0006, 3, 0x0001},  // one wrap
        {7, 0x0001, -3, 0x0006}, // one wrap down
        {4, 0x0012, 5, 0x0012},  // adding the modulus itself: the same place
        {9, 0x0003, 32, 0x0023}, // multiple wrap: two 16-word buffers on
        {7, 0x0003, 8, 0x000B},  // one 8-word buffer on
        {7, 0x0003, -8, 0xFFFB}, // one buffer back, 16 bits
    };
    for (const Off &o : offs) {
        reg(DSP_REG_M0) = o.m0;
        reg(DSP_REG_R0) = o.r0;
        // The offset register holds 16 bits, so a negative offset goes in as two's complement: -3
        // becomes 0xFFFD.
        reg(DSP_REG_N0) = (uint32_t)o.n0 & 0xFFFF;
        run_at(core_upd_pn0);
        // In hex a negative n0 prints as its 32-bit pattern, -3 as fffffffd.
        EXPECT_EQ(reg(DSP_REG_R0), o.expect) << std::hex << o.m0 << " " << o.r0 << " " << o.n0;
    }
}
