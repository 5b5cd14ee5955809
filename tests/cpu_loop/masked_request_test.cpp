// Requests raised while the mask blocks them: the loop runs on without taking them and takes each at the
// first instruction boundary after the mask drops, whichever instruction lowers it, with the vector,
// stacked SR and stacked PC of an ordinary acceptance.
#include "loop_support.h"

namespace {

constexpr uint32_t ISP = 0x8000, HANDLER = 0x2000;

class MaskedRequestTest : public LoopTest {};

TEST_F(MaskedRequestTest, TakenAtTheFirstBoundaryAfterTheMaskDrops) {
    constexpr uint16_t ADDQ_D0 = 0x5280; // addq.l #1,d0: counts the instructions run before the request
    struct Case {
        const char *name;
        uint32_t request;
        int vector;
        uint16_t sr_before;
        std::vector<uint16_t> code; // at CODE, after three ADDQs
        uint32_t stacked_pc;
        uint16_t stacked_sr;
    } const cases[] = {
        {"MOVE to SR", SPC_VBL, 28, 0x2700, {0x46FC, 0x2300}, CODE + 10, 0x2300},
        {"ANDI to SR", SPC_INT5, 29, 0x2500, {0x027C, 0xFBFF}, CODE + 10, 0x2100},
        {"EORI to SR", SPC_INT3, 27, 0x2300, {0x0A7C, 0x0100}, CODE + 10, 0x2200},
        // RTE to CODE + 0x40 with SR 0x2000: taken before the instruction there runs.
        {"RTE", SPC_VBL, 28, 0x2700, {0x4E73}, CODE + 0x40, 0x2000},
        {"STOP", SPC_VBL, 28, 0x2700, {0x4E72, 0x2300}, CODE + 10, 0x2300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        enter(c.sr_before, 0x5000, ISP, 0x9000);
        std::vector<uint16_t> code{ADDQ_D0, ADDQ_D0, ADDQ_D0};
        code.insert(code.end(), c.code.begin(), c.code.end());
        code.push_back(OP_QUIT); // reached only if the request is never taken
        load_words(CODE, code);
        load_words(CODE + 0x40, {ADDQ_D0, OP_QUIT});
        // The RTE's frame: SR 0x2000, PC CODE + 0x40, format 0.
        regs.a[7] = ISP - 8;
        load_words(ISP - 8, {0x2000, (uint16_t)((CODE + 0x40) >> 16), (uint16_t)(CODE + 0x40), 0x0000});
        const uint32_t frame = c.code[0] == 0x4E73 ? ISP - 8 : ISP - 16;
        load_words(HANDLER, {OP_QUIT});
        poke_l(4 * (uint32_t)c.vector, HANDLER);
        regs.pc = CODE;
        regs.d[0] = 0;
        SPCFLAGS_SET(c.request);
        m68k_execute();
        EXPECT_EQ(regs.d[0], 3u); // the masked request let every instruction before the drop run
        EXPECT_EQ(regs.pc, HANDLER + 2);
        const Frame f = frame_at(frame);
        EXPECT_EQ(f.format_vector, c.vector * 4);
        EXPECT_EQ(f.pc, c.stacked_pc);
        EXPECT_EQ(f.sr, c.stacked_sr);
        EXPECT_FALSE(SPCFLAGS_TEST(c.request));
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }
}

// A request raised while masked, then a mask set straight into the register by the debugger: the loop
// takes the request on entry.
TEST_F(MaskedRequestTest, MaskLoweredOutsideTheLoopIsSeenOnEntry) {
    enter(0x2700, 0x5000, ISP, 0x9000);
    load_words(CODE, {0x5280, OP_QUIT});
    load_words(HANDLER, {OP_QUIT});
    poke_l(28 * 4, HANDLER);
    regs.pc = CODE;
    TriggerVBL();
    regs.intmask = 3;
    m68k_execute();
    EXPECT_EQ(regs.pc, HANDLER + 2);
    EXPECT_EQ(frame_at(ISP - 8).pc, CODE + 2);
}

} // namespace
