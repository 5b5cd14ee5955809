// Instruction fetch through the loop: code that is rewritten right before it runs (by the CPU, by a
// device writing host memory directly, around a cache invalidation) runs as rewritten, and code whose
// page changes translation under the PC (PFLUSH after a descriptor write, a TC write, a switch to user
// mode on the same logical page) runs from the new physical page, as does code a jump reaches on a page
// mapped elsewhere.
#include "loop_support.h"

#include "cpu/memory.h"
#include "cpu/mmu.h"

namespace {

constexpr uint32_t ISP = 0x8000, USP = 0x5000;
constexpr uint16_t MOVEQ_1 = 0x7001, MOVEQ_2 = 0x7002;
constexpr uint16_t OP_HOST_WRITE = 0xA0F4; // writes MOVEQ_2 at CODE + 2 straight into host memory

// Logical page L runs code from physical P1 or P2 depending on the tables.
constexpr uint32_t L = 0x30000, P1 = 0x40000, P2 = 0x41000;
constexpr uint32_t SUPER_ROOT = 0x20000, USER_ROOT = 0x22000;

class InstructionFetchTest : public LoopTest {
  protected:
    void TearDown() override {
        mmu_set_tc(0);
        LoopTest::TearDown();
    }
    // 4 KB pages: the first megabyte identity-mapped, except L, which maps to `l_phys`.
    void build_tables(uint32_t root, uint32_t l_phys) {
        const uint32_t ptrs = root + 0x200, pages = root + 0x400;
        for (uint32_t i = 0; i < 128; i++) {
            poke_l(root + 4 * i, i == 0 ? ptrs | 2 : 0);
            poke_l(ptrs + 4 * i, i < 4 ? (pages + 256 * i) | 2 : 0);
        }
        for (uint32_t p = 0; p < 256; p++)
            poke_l(pages + 4 * p, ((p << 12) == L ? l_phys : p << 12) | 1);
    }
    static uint32_t descriptor_of_l(uint32_t root) { return root + 0x400 + 4 * (L >> 12); }
    void run_from(uint32_t pc) {
        regs.pc = pc;
        regs.d[0] = 0;
        m68k_execute();
    }
    static void host_write(uint32_t) {
        do_put_mem_word(MEMBaseDiff + CODE + 2, MOVEQ_2);
        regs.pc += 2;
    }
};

TEST_F(InstructionFetchTest, RewrittenNextInstructionRuns) {
    handlers.emplace_back(OP_HOST_WRITE, host_write);
    const struct {
        const char *name;
        std::vector<uint16_t> code; // at CODE; the MOVEQ_1 in it is the instruction rewritten
    } cases[] = {
        {"by the CPU", {0x31FC, MOVEQ_2, (uint16_t)(CODE + 6), MOVEQ_1, OP_QUIT}}, // move.w #$7002,$1006.w
        {"by a device writing host memory", {OP_HOST_WRITE, MOVEQ_1, OP_QUIT}},
        {"by the CPU, then CINVA", {0x31FC, MOVEQ_2, (uint16_t)(CODE + 8), 0xF4D8, MOVEQ_1, OP_QUIT}},
        {"by the CPU, then CPUSHA", {0x31FC, MOVEQ_2, (uint16_t)(CODE + 8), 0xF4F8, MOVEQ_1, OP_QUIT}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        enter(0x2700, USP, ISP, 0x9000);
        load_words(CODE, c.code);
        // The code runs once unchanged first, so that its page is the one being fetched from.
        run_from(CODE + 2 * (uint32_t)(c.code.size() - 2));
        EXPECT_EQ(regs.d[0], 1u);
        quit_program = 0;
        run_from(CODE);
        EXPECT_EQ(regs.d[0], 2u);
        quit_program = 0;
    }
}

TEST_F(InstructionFetchTest, NewTranslationUnderThePcRuns) {
    const struct {
        const char *name;
        std::vector<uint16_t> code; // at L + 0 in P1; L + 4 holds MOVEQ_1 in P1, MOVEQ_2 in P2 and at L
        uint32_t d1;
    } cases[] = {
        {"descriptor write, then PFLUSHA", {0x2281, 0xF518}, P2 | 1}, // move.l d1,(a1); pflusha
        {"descriptor write, then PFLUSH (A2)", {0x2281, 0xF50A}, P2 | 1},
        {"TC written: translation off", {0x4E7B, 0x1003}, 0}, // movec d1,tc
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        enter(0x2700, USP, ISP, 0x9000);
        build_tables(SUPER_ROOT, P1);
        load_words(P1, c.code);
        load_words(P1 + 4, {MOVEQ_1, OP_QUIT});
        load_words(P2 + 4, {MOVEQ_2, OP_QUIT});
        load_words(L + 4, {MOVEQ_2, OP_QUIT});
        regs.srp = regs.urp = SUPER_ROOT;
        mmu_set_tc(0x8000);
        regs.d[1] = c.d1;
        regs.a[1] = descriptor_of_l(SUPER_ROOT);
        regs.a[2] = L;
        regs.dfc = 5; // PFLUSH (An) flushes the supervisor data space's entries
        run_from(L);
        EXPECT_EQ(regs.d[0], 2u);
        mmu_set_tc(0);
        quit_program = 0;
    }
}

TEST_F(InstructionFetchTest, JumpToAnotherPageRunsThroughItsTranslation) {
    // A run on an identity-mapped page jumps to L, which maps to P2: the bytes at physical L, where the
    // first page's host offset would lead, must not run.
    build_tables(SUPER_ROOT, P2);
    load_words(CODE, {0x7001, 0x7002, 0x4EF9, (uint16_t)(L >> 16), (uint16_t)L}); // moveq; moveq; jmp L
    load_words(L, {0x7007, OP_QUIT});
    load_words(P2, {0x7005, OP_QUIT});
    enter(0x2700, USP, ISP, 0x9000);
    regs.srp = regs.urp = SUPER_ROOT;
    mmu_set_tc(0x8000);
    run_from(CODE);
    EXPECT_EQ(regs.d[0], 5u);
}

TEST_F(InstructionFetchTest, SwitchToUserModeOnTheSamePageRefetches) {
    build_tables(SUPER_ROOT, P1);
    build_tables(USER_ROOT, P2);
    load_words(P1, {0x46FC, 0x0000, MOVEQ_1, OP_QUIT}); // move.w #0,sr: user mode, same logical page
    load_words(P2 + 4, {MOVEQ_2, OP_QUIT});
    enter(0x2700, USP, ISP, 0x9000);
    regs.srp = SUPER_ROOT;
    regs.urp = USER_ROOT;
    mmu_set_tc(0x8000);
    run_from(L);
    EXPECT_EQ(regs.s, 0);
    EXPECT_EQ(regs.d[0], 2u);
}

} // namespace
