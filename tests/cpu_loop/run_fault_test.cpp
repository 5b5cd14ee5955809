// Exceptions in the middle of a run of interior handlers, where the PC and the condition codes live in
// host registers: every case runs through the loop twice, through the interior handlers and through the
// ordinary ones only, and must end with the same registers, fault fields and stacked frame. A CMP before
// the faulting instruction leaves N, V and C set only in the run's registers.
#include <cstring>

#include "loop_support.h"

namespace {

constexpr uint32_t USP = 0x5000, ISP = 0x8000, MSP = 0x9000;
constexpr uint32_t DATA = 0x3000;
constexpr uint32_t NOWHERE = 0x40000000;  // no memory: an access error
constexpr uint32_t LAST_LONG = 0x1FFFFFE; // FastRAM's last word: a long there crosses into nothing
constexpr uint16_t CCR_NVC = 0x0B;        // what cmp.l d6,d7 leaves

// moveq #1,d0; moveq #2,d0; moveq #3,d0; cmp.l d6,d7: the loop's first fetch fills the instruction
// page, so the run starts at the second instruction and the case's instruction is its fourth.
const std::vector<uint16_t> PREFIX = {0x7001, 0x7002, 0x7003, 0xBE86};

struct Case {
    const char *what;
    std::vector<uint16_t> code; // after PREFIX
    int vector;                 // taken at the end
    uint16_t ccr;               // in the stacked SR
    uint16_t sr = 0x2700;       // at the start
    uint32_t a0 = NOWHERE;
    bool vbl = false;           // a VBL request pending from the start
};

// Everything an exception can leave behind: registers, fault fields and the memory of both stacks and
// of the data area.
struct Outcome {
    uint32_t d[8], a[8], usp, isp, msp, pc, fault_addr, wb3_data;
    uint16_t sr, ssw, wb3_status;
    uint8_t memory[3][256];
    bool operator==(const Outcome &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

class RunFaultTest : public LoopTest {
  protected:
    Outcome run(const Case &c, bool interior) {
        m68k_use_interior_handlers(interior);
        enter(c.sr, USP, ISP, MSP);
        std::memset(MEMBaseDiff + DATA, 0, 0x100);
        poke_l(DATA + 4, 3);          // chk2.l (a2) checks against 0 and 3
        poke_l(DATA + 0x24, NOWHERE); // the pointer of ([4,a3],8)
        std::vector<uint16_t> code = PREFIX;
        code.insert(code.end(), c.code.begin(), c.code.end());
        code.push_back(OP_QUIT);
        load_words(CODE, code);
        load_words(stub(c.vector), {OP_QUIT});
        std::memset(&regflags, 0, sizeof regflags);
        for (int i = 0; i < 8; i++) regs.d[i] = 0x100 * i;
        regs.d[1] = 5;
        regs.d[2] = 0;
        regs.d[4] = 0x2700;
        regs.d[6] = 0xFFFFFFFF;
        regs.d[7] = 0x7FFFFFFF;
        regs.a[0] = c.a0;
        regs.a[1] = NOWHERE;
        regs.a[2] = DATA;
        regs.a[3] = DATA + 0x20;
        regs.mmu_ssw = regs.wb3_status = 0;
        regs.mmu_fault_addr = regs.wb3_data = 0;
        if (c.vbl) TriggerVBL();
        regs.pc = CODE;
        m68k_execute();
        quit_program = 0;
        m68k_use_interior_handlers(true);

        Outcome o;
        std::memset(&o, 0, sizeof o);
        MakeSR();
        std::memcpy(o.d, regs.d, sizeof o.d);
        std::memcpy(o.a, regs.a, sizeof o.a);
        o.usp = regs.usp;
        o.isp = regs.isp;
        o.msp = regs.msp;
        o.pc = regs.pc;
        o.sr = regs.sr;
        o.ssw = regs.mmu_ssw;
        o.fault_addr = regs.mmu_fault_addr;
        o.wb3_status = regs.wb3_status;
        o.wb3_data = regs.wb3_data;
        std::memcpy(o.memory[0], MEMBaseDiff + ISP - 256, 256);
        std::memcpy(o.memory[1], MEMBaseDiff + USP - 256, 256);
        std::memcpy(o.memory[2], MEMBaseDiff + DATA, 256);
        return o;
    }
};

TEST_F(RunFaultTest, StacksWhatTheOrdinaryHandlersStack) {
    const Case cases[] = {
        {"move.l (a0),d1", {0x2210}, 2, CCR_NVC},
        {"move.l d1,(a0): flags of the move, then the final write faults", {0x2081}, 2, 0x00},
        {"move.l (a0),d1 across the end of memory", {0x2210}, 2, CCR_NVC, 0x2700, LAST_LONG},
        {"move.l (a0)+,(a1): the source step undone", {0x2298}, 2, 0x04, 0x2700, DATA},
        {"subq.l #1,(a0)", {0x5390}, 2, CCR_NVC},
        {"cmpm.l (a0)+,(a1)+: the second read faults", {0xB388}, 2, CCR_NVC, 0x2700, DATA},
        {"eor.l d1,(a0)", {0xB390}, 2, CCR_NVC},
        {"tst.w (a0)", {0x4A50}, 2, CCR_NVC},
        {"lsl.w (a0)", {0xE3D0}, 2, CCR_NVC},
        {"bset #3,(a0)", {0x08D0, 0x0003}, 2, CCR_NVC},
        {"abcd -(a0),-(a1)", {0xC308}, 2, CCR_NVC, 0x2700, DATA + 8},
        {"divu.w d2,d1 by zero", {0x82C2}, 5, 0x09},
        {"mulu.w (a0),d1", {0xC2D0}, 2, CCR_NVC},
        {"divs.l d2,d1 by zero", {0x4C42, 0x1801}, 5, CCR_NVC},
        {"muls.l (a0),d1", {0x4C10, 0x1800}, 2, CCR_NVC},
        {"movem.l d0-d3,(a0)", {0x48D0, 0x000F}, 2, CCR_NVC},
        {"movem.l (a0),d0-d3", {0x4CD0, 0x000F}, 2, CCR_NVC},
        {"seq (a0)", {0x57D0}, 2, CCR_NVC},
        {"trapcs", {0x55FC}, 7, CCR_NVC},
        {"chk.w d2,d1", {0x4382}, 6, 0x03},
        {"trapv", {0x4E76}, 7, CCR_NVC},
        {"trap #5", {0x4E45}, 37, CCR_NVC},
        {"jmp (a1): the fetch at the target faults", {0x4ED1}, 2, CCR_NVC},
        {"bfextu (a0){4:8},d1", {0xE9D0, 0x1108}, 2, CCR_NVC},
        {"chk2.l (a2),d1 out of bounds", {0x04D2, 0x1800}, 6, CCR_NVC},
        {"cas.l d1,d2,(a0)", {0x0ED0, 0x0081}, 2, CCR_NVC},
        {"move.l ([a0]),d1: the pointer read faults", {0x2230, 0x0151}, 2, CCR_NVC},
        {"move.l ([4,a3],8),d1: the operand read faults", {0x2233, 0x0162, 0x0004, 0x0008}, 2, CCR_NVC},
        {"illegal", {0x4AFC}, 4, CCR_NVC},
        {"move.w d4,sr in user mode", {0x46C4}, 8, CCR_NVC, 0x0000},
        {"andi.w #$f8ff,sr unmasks a pending VBL", {0x027C, 0xF8FF, 0x7A05}, 28, CCR_NVC, 0x2700, NOWHERE,
         true},
        {"ori.w #$8000,sr: moveq #5,d5 is traced", {0x007C, 0x8000, 0x7A05}, 9, 0x00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome ordinary = run(c, false);
        const Outcome interior = run(c, true);
        EXPECT_EQ(ordinary.pc, stub(c.vector) + 2);
        EXPECT_EQ(peek_w(regs.a[7]) & 0x1F, c.ccr);
        EXPECT_TRUE(interior == ordinary) << "interior: pc 0x" << std::hex << interior.pc << " sr 0x"
                                          << interior.sr << " a7 0x" << interior.a[7] << " ssw 0x"
                                          << interior.ssw << "; ordinary: pc 0x" << ordinary.pc
                                          << " sr 0x" << ordinary.sr << " a7 0x" << ordinary.a[7]
                                          << " ssw 0x" << ordinary.ssw;
    }
}

} // namespace
