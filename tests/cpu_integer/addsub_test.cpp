// ADD, SUB and their immediate, quick, address-register and extended forms, NEG, NEGX and CLR.
#include "integer_cases.h"

using namespace integer;

namespace {

// Adds nothing to IntegerTest; it gives the tests below a suite name of their own.
class AddSub : public IntegerTest {};

// A row holds its name, the opcode words, registers before, CCR before, registers after, CCR
// after, and where needed memory before and after. Several rows start with flags that must not
// survive: SUB.L D0,D0 begins with X, N, V and C set and has to end with Z alone.
TEST_F(AddSub, AddSubTable) {
    // The indexed rows check how the extension word is decoded. 0x1204 means D1.W times 2 plus 4:
    // only the low word of 0xFFFF0002 counts, so the operand lies at DATA + 2 * 2 + 4 = DATA + 8.
    // In the full format 0x1D30, D1.L times 4 plus the long displacement 0x100 gives DATA + 0x108.
    // PC-relative operands count from the extension word, hence CODE + 2 + 0x10. Byte accesses
    // through A7 step by 2 to keep the stack pointer even, through A6 by 1.
    run_cases({
        {"ADD.B carry to zero", {0xD001}, {{D0, 0x123456FF}, {D1, 0x01}}, 0, {{D0, 0x12345600}}, X | Z | C},
        {"ADD.W signed overflow", {0xD041}, {{D0, 0x7FFF}, {D1, 1}}, X | C, {{D0, 0x8000}}, N | V},
        {"SUB.L borrow", {0x9081}, {{D0, 0}, {D1, 1}}, 0, {{D0, 0xFFFFFFFF}}, X | N | C},
        {"SUB.B #1 overflow", {0x903C, 0xFF01}, {{D0, 0x80}}, X | C, {{D0, 0x7F}}, V},
        {"SUB.L D0,D0 clears X", {0x9080}, {{D0, 0x1234}}, X | N | V | C, {{D0, 0}}, Z},
        {"ADD.L D0,D0", {0xD080}, {{D0, 0x80000000}}, 0, {{D0, 0}}, X | Z | V | C},
        {"ADD.B upper bits ignored", {0xD001}, {{D0, 0x80000000}, {D1, 0}}, N, {}, Z},
        {"ADD.W A1,D0 low word", {0xD049}, {{D0, 0x00010001}, {A1, 0xFFFF0002}}, 0, {{D0, 0x00010003}}, 0},
        {"SUB.W (A0),D0", {0x9050}, {{D0, 0x10}, {A0, DATA}}, 0, {{D0, 0x0D}}, 0, {{DATA, {0x00, 0x03}}}},
        {"SUB.W D0,(A0)",
         {0x9150},
         {{D0, 0x10}, {A0, DATA}},
         0,
         {},
         X | N | C,
         {{DATA, {0x00, 0x03}}},
         {{DATA, {0xFF, 0xF3}}}},
        {"ADD.B (A7)+ steps 2",
         {0xD01F},
         {{D0, 1}, {A7, DATA}},
         0,
         {{D0, 3}, {A7, DATA + 2}},
         0,
         {{DATA, {0x02}}}},
        {"ADD.B (A6)+ steps 1",
         {0xD01E},
         {{D0, 1}, {A6, DATA}},
         0,
         {{D0, 3}, {A6, DATA + 1}},
         0,
         {{DATA, {0x02}}}},
        {"SUB.B D0,-(A7)",
         {0x9127},
         {{D0, 1}, {A7, DATA + 2}},
         0,
         {{A7, DATA}},
         0,
         {{DATA, {0x05}}},
         {{DATA, {0x04}}}},
        {"ADD.W (A0) odd address",
         {0xD050},
         {{D0, 1}, {A0, DATA + 1}},
         0,
         {{D0, 0x1235}},
         0,
         {{DATA + 1, {0x12, 0x34}}}},
        {"ADD.L D0,(A0) odd address",
         {0xD190},
         {{D0, 1}, {A0, DATA + 3}},
         0,
         {},
         0,
         {{DATA + 3, {0x12, 0x34, 0x56, 0x78}}},
         {{DATA + 3, {0x12, 0x34, 0x56, 0x79}}}},
        {"ADD.L page-crossing long",
         {0xD190},
         {{D0, 1}, {A0, 0x4FFE}},
         0,
         {},
         X | Z | C,
         {{0x4FFE, {0xFF, 0xFF, 0xFF, 0xFF}}},
         {{0x4FFE, {0, 0, 0, 0}}}},
        {"ADD.W (d16,PC)",
         {0xD07A, 0x0010},
         {{D0, 1}},
         0,
         {{D0, 0x0101}},
         0,
         {{CpuTest::CODE + 2 + 0x10, {1, 0}}}},
        {"ADD.W (xxx).W", {0xD078, (uint16_t)DATA}, {{D0, 1}}, 0, {{D0, 0x0101}}, 0, {{DATA, {1, 0}}}},
        {"ADD.L (xxx).L",
         {0xD0B9, 0, (uint16_t)DATA},
         {{D0, 1}},
         0,
         {{D0, 0x01000001}},
         0,
         {{DATA, {1, 0, 0, 0}}}},
        {"ADD.W (d8,A0,D1.W*2)",
         {0xD070, 0x1204},
         {{D0, 1}, {D1, 0xFFFF0002}, {A0, DATA}},
         0,
         {{D0, 0x0101}},
         0,
         {{DATA + 8, {1, 0}}}},
        {"ADD.L (bd,A0,D1.L*4) full format",
         {0xD0B0, 0x1D30, 0x0000, 0x0100},
         {{D0, 1}, {D1, 2}, {A0, DATA}},
         0,
         {{D0, 0x01000001}},
         0,
         {{DATA + 0x108, {1, 0, 0, 0}}}},
        {"ADD.L D0,(d16,A0)",
         {0xD1A8, 0xFFFC},
         {{D0, 2}, {A0, DATA + 4}},
         0,
         {},
         0,
         {{DATA, {0, 0, 0, 1}}},
         {{DATA, {0, 0, 0, 3}}}},
    });
}

// Address-register forms leave the CCR alone and work on all 32 bits, with a word source
// sign-extended first: 0xFFFF counts as -1, so 0x1000 becomes 0x0FFF.
TEST_F(AddSub, AddaSuba) {
    // Where source and destination are the same register, its step comes before the addition.
    // ADDA.W (A0)+,A0 reads 0x10, moves A0 to DATA + 2 and ends at DATA + 0x12; ADDA.L -(A1),A1
    // goes from DATA + 4 down to DATA, then adds 8.
    run_cases({
        {"ADDA.W #0xFFFF",
         {0xD0FC, 0xFFFF},
         {{A0, 0x1000}},
         X | N | Z | V | C,
         {{A0, 0x0FFF}},
         X | N | Z | V | C},
        {"ADDA.W #0x8000", {0xD0FC, 0x8000}, {{A0, 0x10000}}, 0, {{A0, 0x8000}}, 0},
        {"ADDA.W D0 sign-extends", {0xD0C0}, {{D0, 0x00018000}, {A0, 0}}, Z, {{A0, 0xFFFF8000}}, Z},
        {"SUBA.L A0,A0", {0x91C8}, {{A0, 0x1234}}, N, {{A0, 0}}, N},
        {"ADDA.L wraps", {0xD1FC, 0x0000, 0x0002}, {{A0, 0xFFFFFFFF}}, 0, {{A0, 1}}, 0},
        {"ADDA.W (A0)+,A0", {0xD0D8}, {{A0, DATA}}, 0, {{A0, DATA + 0x12}}, 0, {{DATA, {0x00, 0x10}}}},
        {"ADDA.L -(A1),A1", {0xD3E1}, {{A1, DATA + 4}}, 0, {{A1, DATA + 8}}, 0, {{DATA, {0, 0, 0, 8}}}},
        {"SUBA.W (A0),A1", {0x92D0}, {{A0, DATA}, {A1, 0}}, 0, {{A1, 2}}, 0, {{DATA, {0xFF, 0xFE}}}},
    });
}

// The three-bit count in the opcode runs from 1 to 8, with 0 standing for 8, as in 0x5080. On an
// address register even the word size changes the whole register and no flags: ADDQ.W #1 turns
// 0x0000FFFF into 0x00010000 and keeps X and Z.
TEST_F(AddSub, Quick) {
    run_cases({
        {"ADDQ.L #8,D0", {0x5080}, {{D0, 1}}, 0, {{D0, 9}}, 0},
        {"SUBQ.L #8,A0", {0x5188}, {{A0, 0x10}}, C, {{A0, 8}}, C},
        {"ADDQ.B #1 overflow", {0x5200}, {{D0, 0xABCDEF7F}}, X | C, {{D0, 0xABCDEF80}}, N | V},
        {"ADDQ.B #1 carry", {0x5200}, {{D0, 0xFF}}, 0, {{D0, 0}}, X | Z | C},
        {"SUBQ.B #1 borrow", {0x5300}, {{D0, 0}}, 0, {{D0, 0xFF}}, X | N | C},
        {"SUBQ.W #1 overflow", {0x5340}, {{D0, 0x8000}}, X, {{D0, 0x7FFF}}, V},
        {"ADDQ.W #1,A0 whole register", {0x5248}, {{A0, 0x0000FFFF}}, X | Z, {{A0, 0x00010000}}, X | Z},
        {"SUBQ.W #8,A7", {0x514F}, {{A7, 0x8000}}, 0, {{A7, 0x7FF8}}, 0},
        {"ADDQ.B #1,(A7)+",
         {0x521F},
         {{A7, DATA}},
         0,
         {{A7, DATA + 2}},
         0,
         {{DATA, {0x41}}},
         {{DATA, {0x42}}}},
        {"ADDQ.B #1,(A6)+",
         {0x521E},
         {{A6, DATA}},
         0,
         {{A6, DATA + 1}},
         0,
         {{DATA, {0x41}}},
         {{DATA, {0x42}}}},
        {"SUBQ.B #1,-(A7)",
         {0x5327},
         {{A7, DATA + 2}},
         0,
         {{A7, DATA}},
         0,
         {{DATA, {0x41}}},
         {{DATA, {0x40}}}},
        {"ADDQ.W #1,(A0) odd",
         {0x5250},
         {{A0, DATA + 1}},
         0,
         {},
         0,
         {{DATA + 1, {0x00, 0xFF}}},
         {{DATA + 1, {0x01, 0x00}}}},
        {"SUBQ.L #1,(A0) odd",
         {0x5390},
         {{A0, DATA + 1}},
         0,
         {},
         X | N | C,
         {{DATA + 1, {0, 0, 0, 0}}},
         {{DATA + 1, {0xFF, 0xFF, 0xFF, 0xFF}}}},
        {"ADDQ.W #3,(xxx).L", {0x5679, 0, (uint16_t)DATA}, {}, 0, {}, 0, {{DATA, {0, 1}}}, {{DATA, {0, 4}}}},
    });
}

// The immediate precedes the extension words of the operand address, so mixing up the order reads
// the wrong operand. In 0x06A8, 0x0001, 0x0000, 0x0004 the constant is 0x00010000 and the
// displacement 4: the long 1 at DATA + 4 becomes 0x00010001. A byte immediate still takes a full
// word and uses its low half.
TEST_F(AddSub, Immediate) {
    run_cases({
        {"SUBI.L #1", {0x0480, 0x0000, 0x0001}, {{D0, 0}}, 0, {{D0, 0xFFFFFFFF}}, X | N | C},
        {"ADDI.W #1", {0x0640, 0x0001}, {{D0, 0x7FFF}}, X | C, {{D0, 0x8000}}, N | V},
        {"ADDI.B #1,(A7)+",
         {0x061F, 0x0001},
         {{A7, DATA}},
         0,
         {{A7, DATA + 2}},
         X | Z | C,
         {{DATA, {0xFF}}},
         {{DATA, {0x00}}}},
        {"ADDI.B #1,(A0)+",
         {0x0618, 0x0001},
         {{A0, DATA}},
         0,
         {{A0, DATA + 1}},
         0,
         {{DATA, {0x10}}},
         {{DATA, {0x11}}}},
        {"SUBI.B #1,-(A7)",
         {0x0427, 0x0001},
         {{A7, DATA + 2}},
         0,
         {{A7, DATA}},
         0,
         {{DATA, {0x10}}},
         {{DATA, {0x0F}}}},
        {"ADDI.L #k,(d16,A0)",
         {0x06A8, 0x0001, 0x0000, 0x0004},
         {{A0, DATA}},
         0,
         {},
         0,
         {{DATA + 4, {0, 0, 0, 1}}},
         {{DATA + 4, {0, 1, 0, 1}}}},
        {"ADDI.W #k,(bd,A0,D1.L*4)",
         {0x0670, 0x0100, 0x1D30, 0x0000, 0x0010},
         {{D1, 1}, {A0, DATA}},
         0,
         {},
         0,
         {{DATA + 0x14, {0x00, 0x01}}},
         {{DATA + 0x14, {0x01, 0x01}}}},
    });
}

// ADDX and SUBX may clear Z but never set it, so a zero result leaves Z as it was; the paired rows
// run the same operands with Z set and clear. In the memory forms the source register steps first.
// With one register for both, SUBX.L -(A0),-(A0) takes 3 from DATA + 4, then 0x10 from DATA, and
// with X set stores 0x10 - 3 - 1 = 0x0C.
TEST_F(AddSub, Extended) {
    run_cases({
        {"ADDX.B overflow", {0xD101}, {{D0, 0xABCDEF7F}, {D1, 0}}, X | Z, {{D0, 0xABCDEF80}}, N | V},
        {"ADDX.L zero keeps Z set", {0xD180}, {{D0, 0x80000000}}, Z, {{D0, 0}}, X | Z | V | C},
        {"ADDX.L zero keeps Z clear", {0xD180}, {{D0, 0x80000000}}, 0, {{D0, 0}}, X | V | C},
        {"SUBX.B borrow", {0x9101}, {{D0, 0}, {D1, 0}}, X | Z, {{D0, 0xFF}}, X | N | C},
        {"SUBX.W zero does not set Z", {0x9141}, {{D0, 0xAB1234}, {D1, 0x1234}}, 0, {{D0, 0xAB0000}}, 0},
        {"SUBX.W zero keeps Z", {0x9141}, {{D0, 0x1234}, {D1, 0x1234}}, Z | N, {{D0, 0}}, Z},
        {"ADDX.B -(A1),-(A0)",
         {0xD109},
         {{A0, DATA + 8}, {A1, DATA + 4}},
         X,
         {{A0, DATA + 7}, {A1, DATA + 3}},
         0,
         {{DATA + 3, {0x10, 0, 0, 0, 0x20}}},
         {{DATA + 7, {0x31}}}},
        {"ADDX.B -(A7),-(A7)",
         {0xDF0F},
         {{A7, DATA + 4}},
         0,
         {{A7, DATA}},
         0,
         {{DATA, {0x05, 0, 0x03}}},
         {{DATA, {0x08, 0, 0x03}}}},
        {"SUBX.L -(A0),-(A0)",
         {0x9188},
         {{A0, DATA + 8}},
         X,
         {{A0, DATA}},
         0,
         {{DATA, {0, 0, 0, 0x10, 0, 0, 0, 0x03}}},
         {{DATA, {0, 0, 0, 0x0C}}}},
        {"ADDX.W odd addresses",
         {0xD348},
         {{A0, DATA + 3}, {A1, DATA + 7}},
         0,
         {{A0, DATA + 1}, {A1, DATA + 5}},
         0,
         {{DATA + 1, {0x00, 0x02, 0, 0, 0x01, 0x00}}},
         {{DATA + 5, {0x01, 0x02}}}},
    });
}

// ADDX.L D3,D1 then ADDX.L D2,D0: a 64-bit add whose Z reports the whole result.
TEST_F(AddSub, ExtendedChain) {
    struct Row {
        uint64_t a, b;
    };
    // The pairs cover a carry from the low into the high half (low result zero, whole result not),
    // a wrap to zero through both halves, a wrap to zero in the high half only, and a sum without
    // any carry.
    for (Row r : {Row{0xFFFFFFFFull, 1}, Row{0xFFFFFFFFFFFFFFFFull, 1},
                  Row{0x100000000ull, 0xFFFFFFFF00000000ull}, Row{0x12345678ull, 0x9ABCDEF0ull}}) {
        // Every pair starts from a fresh fixture, since the loop stays within one test.
        SetUp();
        const uint64_t sum = r.a + r.b;
        regs.d[0] = (uint32_t)(r.a >> 32), regs.d[1] = (uint32_t)r.a;
        regs.d[2] = (uint32_t)(r.b >> 32), regs.d[3] = (uint32_t)r.b;
        // Z must start set because the chain can only clear it, and X must start clear so that
        // nothing is carried into the low half.
        set_ccr(Z);
        // Low halves go first: their carry reaches the high halves through X.
        load_words(CODE, {0xD383, 0xD182});
        regs.pc = CODE;
        step(2);
        EXPECT_EQ(((uint64_t)regs.d[0] << 32) | regs.d[1], sum);
        EXPECT_EQ(GET_ZFLG(), sum == 0);
        // An unsigned sum smaller than an operand has wrapped, so X must hold the carry out of bit
        // 63. For all ones plus 1 the sum 0 is below r.a and X is set.
        EXPECT_EQ(GET_XFLG(), sum < r.a);
    }
}

// NEG computes 0 - d: C and X are set for any nonzero operand, V only for the most negative one.
// NEGX also subtracts X and treats Z like SUBX, so 0x80 with X gives 0x7F, which fits and leaves V
// clear. CLR sets Z, clears N, V and C, and does not touch X.
TEST_F(AddSub, NegateAndClear) {
    run_cases({
        {"NEG.B 0x80", {0x4400}, {{D0, 0x80}}, 0, {{D0, 0x80}}, X | N | V | C},
        {"NEG.L 0", {0x4480}, {{D0, 0}}, X | C, {{D0, 0}}, Z},
        {"NEG.W keeps upper word", {0x4440}, {{D0, 0xABCD0001}}, 0, {{D0, 0xABCDFFFF}}, X | N | C},
        {"NEGX.L 0 keeps Z clear", {0x4080}, {{D0, 0}}, 0, {{D0, 0}}, 0},
        {"NEGX.L 0 keeps Z set", {0x4080}, {{D0, 0}}, Z | N | V | C, {{D0, 0}}, Z},
        {"NEGX.B 0 with X", {0x4000}, {{D0, 0}}, X | Z, {{D0, 0xFF}}, X | N | C},
        {"NEGX.B 0x80", {0x4000}, {{D0, 0x80}}, 0, {{D0, 0x80}}, X | N | V | C},
        {"NEGX.B 0x80 with X", {0x4000}, {{D0, 0x80}}, X, {{D0, 0x7F}}, X | C},
        {"CLR.L", {0x4280}, {{D0, 0xFFFFFFFF}}, X | N | V | C, {{D0, 0}}, X | Z},
        {"CLR.B keeps upper bits", {0x4200}, {{D0, 0xFFFFFFFF}}, 0, {{D0, 0xFFFFFF00}}, Z},
        {"NEG.B -(A7)",
         {0x4427},
         {{A7, DATA + 2}},
         0,
         {{A7, DATA}},
         X | N | C,
         {{DATA, {0x01}}},
         {{DATA, {0xFF}}}},
        {"CLR.B (A7)+",
         {0x421F},
         {{A7, DATA}},
         0,
         {{A7, DATA + 2}},
         Z,
         {{DATA, {0x55, 0x66}}},
         {{DATA, {0x00, 0x66}}}},
        {"NEG.L page-crossing",
         {0x4490},
         {{A0, 0x4FFF}},
         0,
         {},
         X | N | C,
         {{0x4FFF, {0, 0, 0, 1}}},
         {{0x4FFF, {0xFF, 0xFF, 0xFF, 0xFF}}}},
        {"NEGX.W (d16,A0)",
         {0x4068, 0x0002},
         {{A0, DATA}},
         X,
         {},
         X | N | C,
         {{DATA + 2, {0, 1}}},
         {{DATA + 2, {0xFF, 0xFE}}}},
    });
}

// The byte forms against a model of the add/subtract rule, over every operand pair and both X values.
TEST_F(AddSub, ByteSweep) {
    // CMP shares the subtraction rule with SUB but stores no result and leaves X as it was.
    enum Kind { ADD, SUB, CMP };
    const struct {
        Kind kind;
        uint16_t opcode;
    } forms[] = {{ADD, 0xD001}, {SUB, 0x9001}, {CMP, 0xB001}};
    for (auto form : forms) {
        load_words(CODE, {form.opcode});
        int bad = 0;
        // 2 * 256 * 256 = 131072 runs per form. The opcode is loaded once, so only registers, CCR
        // and PC are set again for each run.
        for (uint32_t x = 0; x < 2; x++)
            for (uint32_t d = 0; d < 256; d++)
                for (uint32_t s = 0; s < 256; s++) {
                    // The upper 24 bits carry a pattern that a byte operation must preserve.
                    regs.d[0] = 0x12345600 | d;
                    regs.d[1] = 0xABCDEF00 | s;
                    // Fills N, Z, V and C with a mix that changes with the operands, so a flag the
                    // instruction forgets to update shows up as a mismatch. For d=0x0F and s=0 all
                    // four start set.
                    const uint8_t stale = (uint8_t)((x ? X : 0) | ((d ^ s) & 0x0F));
                    set_ccr(stale);
                    regs.pc = CODE;
                    step();
                    const int sd = (int8_t)d, ss = (int8_t)s;
                    // V is derived by doing the operation on sign-extended operands in a wider
                    // type and testing whether the result leaves -128..127. ADD with d=0x7F and
                    // s=0x01 gives 128, so V is set, while r is 0x80 (N) and 0x7F + 0x01 stays
                    // below 0x100 (no C).
                    const int wide = form.kind == ADD ? sd + ss : sd - ss;
                    const uint32_t r = (form.kind == ADD ? d + s : d - s) & 0xFF;
                    const bool c = form.kind == ADD ? d + s > 0xFF : s > d;
                    uint8_t expect = (r == 0 ? Z : 0) | (r & 0x80 ? N : 0) |
                                     (wide < -128 || wide > 127 ? V : 0) | (c ? C : 0);
                    // ADD and SUB copy C into X, so without a carry X is expected clear whatever
                    // it was before; CMP has to return the X it was given.
                    if (form.kind == CMP)
                        expect |= stale & X;
                    else if (c)
                        expect |= X;
                    const uint32_t d0 = form.kind == CMP ? 0x12345600 | d : 0x12345600 | r;
                    // The source register and the PC are compared too, which catches a write to
                    // the wrong register or a wrong instruction length.
                    if (ccr() != expect || regs.d[0] != d0 || regs.d[1] != (0xABCDEF00 | s) ||
                        regs.pc != CODE + 2) {
                        // Each mismatch is counted but only the first five are printed, so a
                        // broken rule does not flood the log; the total is reported after the
                        // loops.
                        if (bad++ < 5)
                            ADD_FAILURE() << std::hex << "opcode 0x" << form.opcode << " d=0x" << d << " s=0x"
                                          << s << " X=" << x << ": CCR 0x" << (int)ccr() << " (expected 0x"
                                          << (int)expect << "), D0 0x" << regs.d[0];
                    }
                }
        EXPECT_EQ(bad, 0) << "mismatches for opcode 0x" << std::hex << form.opcode;
    }
    // NEG.B over every operand and X.
    load_words(CODE, {0x4400});
    // ASSERT ends the whole test at the first mismatch here, unlike the counted sweep above. For
    // d=1 the result is 0xFF with X, N and C; for d=0 only Z is expected, even if X was set
    // before.
    for (uint32_t x = 0; x < 2; x++)
        for (uint32_t d = 0; d < 256; d++) {
            regs.d[0] = 0x12345600 | d;
            set_ccr(x ? X : 0);
            regs.pc = CODE;
            step();
            const uint32_t r = (0 - d) & 0xFF;
            const uint8_t expect =
                (r == 0 ? Z : 0) | (r & 0x80 ? N : 0) | (d == 0x80 ? V : 0) | (d ? X | C : 0);
            ASSERT_EQ(regs.d[0], 0x12345600 | r) << "NEG.B 0x" << std::hex << d;
            ASSERT_EQ(ccr(), expect) << "NEG.B 0x" << std::hex << d << " X=" << x;
        }
}

// ADDX.B and SUBX.B against the add/subtract rule applied to the whole sum, with the sticky Z.
TEST_F(AddSub, ExtendedByteSweep) {
    for (bool sub : {false, true}) {
        load_words(CODE, {(uint16_t)(sub ? 0x9101 : 0xD101)});
        int bad = 0;
        for (uint32_t x = 0; x < 2; x++)
            for (uint32_t d = 0; d < 256; d++)
                for (uint32_t s = 0; s < 256; s++) {
                    // A zero result needs d + s even when X is 0 and odd when X is 1, for both
                    // instructions. Zero results therefore meet a clear Z in the first pass over X
                    // and a set Z in the second, which covers both sides of the sticky rule.
                    const bool zin = (d + s) & 1;
                    regs.d[0] = 0x7700 | d;
                    regs.d[1] = s;
                    // N, V and C start set, so each has to be actively cleared when the result
                    // does not call for it.
                    set_ccr((uint8_t)((x ? X : 0) | (zin ? Z : 0) | N | V | C));
                    regs.pc = CODE;
                    step();
                    // X belongs inside the range test: ADDX with d=0x7F, s=0 and X=1 gives 128 and
                    // so sets V, though d + s alone would fit.
                    const int wide = sub ? (int8_t)d - (int8_t)s - (int)x : (int8_t)d + (int8_t)s + (int)x;
                    const uint32_t r = (sub ? d - s - x : d + s + x) & 0xFF;
                    // The borrow test includes X as well: d=0, s=0, X=1 gives 1 > 0, a borrow with
                    // result 0xFF.
                    const bool c = sub ? s + x > d : d + s + x > 0xFF;
                    const uint8_t expect = (c ? X | C : 0) | (r & 0x80 ? N : 0) | (r == 0 && zin ? Z : 0) |
                                           (wide < -128 || wide > 127 ? V : 0);
                    // The count sits behind the &&, so matching runs leave `bad` alone and every
                    // mismatch raises it, printed or not.
                    if ((ccr() != expect || regs.d[0] != (0x7700 | r)) && bad++ < 5)
                        ADD_FAILURE() << (sub ? "SUBX" : "ADDX") << std::hex << " d=0x" << d << " s=0x" << s
                                      << " X=" << x << ": CCR 0x" << (int)ccr() << " (expected 0x"
                                      << (int)expect << ")";
                }
        EXPECT_EQ(bad, 0);
    }
}

// Access faults: a read fault commits nothing and restarts; a final-write fault reports the next
// instruction with everything else committed; a fault on the second read of a -(Ay),-(Ax) form undoes
// the first register step.
TEST_F(AddSub, Faults) {
    // SUB.W (A0)+,D1 whose read faults.
    regs.a[0] = ABSENT;
    // D1 and the CCR get recognisable values, so a partly executed subtraction would show.
    regs.d[1] = 0x1234;
    set_ccr(X | Z);
    exec({0x9258});
    ASSERT_EQ(at_vector(), 2);
    // A0 must not keep its postincrement: the instruction runs again from CODE and would otherwise
    // read the next word.
    EXPECT_EQ(regs.a[0], ABSENT);
    EXPECT_EQ(regs.d[1], 0x1234u);
    EXPECT_EQ(frame_pc(), CODE);
    EXPECT_EQ(frame_format() >> 12, 7);

    // ADD.L D0,(A0)+ whose write faults (ROM): the pending long travels in the frame's WB3D field.
    SetUp();
    // The seed makes the addition overflow: 0x7FFFFFFF + 1 = 0x80000000, giving N and V while the
    // preset X and C are cleared.
    poke_l(ROM, 0x7FFFFFFF);
    regs.a[0] = ROM;
    regs.d[0] = 1;
    set_ccr(X | C);
    exec({0xD198});
    ASSERT_EQ(at_vector(), 2);
    // Everything but the store is complete by now: A0 has stepped, the flags are new and the
    // stacked PC is past the one-word opcode. Running the instruction again would add twice, so
    // the result waits at offset 28 of the frame while memory keeps the old value.
    EXPECT_EQ(regs.a[0], ROM + 4);
    EXPECT_EQ(ccr(), N | V);
    EXPECT_EQ(frame_pc(), CODE + 2);
    EXPECT_EQ(frame_long(28), 0x80000000u);
    EXPECT_EQ(peek_l(ROM), 0x7FFFFFFFu);
    // Clears the seed so that the later cases writing to ROM do not start from it.
    poke_l(ROM, 0);

    // ADDQ.L #1,(A0)+ whose write faults.
    SetUp();
    regs.a[0] = ROM;
    exec({0x5298});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], ROM + 4);
    EXPECT_EQ(frame_pc(), CODE + 2);

    // ADDX.W -(A0),-(A1): source fault, destination fault, write fault.
    SetUp();
    // The predecrement leads to ABSENT itself, so the first read faults and neither register nor
    // any flag may change.
    regs.a[0] = ABSENT + 2;
    regs.a[1] = DATA + 2;
    set_ccr(X | N);
    exec({0xD348});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], ABSENT + 2);
    EXPECT_EQ(regs.a[1], DATA + 2);
    EXPECT_EQ(ccr(), X | N);

    // Here the source read at DATA succeeds and A0 has already stepped when the destination read
    // faults, so that step has to be taken back.
    SetUp();
    regs.a[0] = DATA + 2;
    regs.a[1] = ABSENT + 2;
    set_ccr(X | N);
    exec({0xD348});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], DATA + 2) << "fixup must restore the source register";
    EXPECT_EQ(regs.a[1], ABSENT + 2);
    EXPECT_EQ(ccr(), X | N);
    EXPECT_EQ(frame_pc(), CODE);
    // The undo record must not stay armed once the fault has been taken.
    EXPECT_EQ(fixup.flag, 0);

    // Both reads succeed and only the store faults, so this time both decrements stay and the PC
    // points to the next instruction.
    SetUp();
    regs.a[0] = DATA + 2;
    regs.a[1] = ROM + 2;
    poke_w(DATA, 1);
    set_ccr(0);
    exec({0xD348});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], DATA);
    EXPECT_EQ(regs.a[1], ROM);
    EXPECT_EQ(frame_pc(), CODE + 2);
    EXPECT_EQ(fixup.flag, 0);

    // NEG.L (A0)+: read fault keeps A0; write fault advances it.
    SetUp();
    // The same opcode is run twice to separate the two faults: ABSENT fails on the read, before
    // anything is committed, ROM on the write, after A0 has advanced by 4.
    regs.a[0] = ABSENT;
    exec({0x4498});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], ABSENT);
    SetUp();
    regs.a[0] = ROM;
    exec({0x4498});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], ROM + 4);
    EXPECT_EQ(frame_pc(), CODE + 2);

    // ADDI.W #1,-(A3): read fault leaves A3.
    SetUp();
    // The word predecrement lands on ABSENT, and the stacked PC has to be the opcode's address
    // although the immediate word has been passed.
    regs.a[3] = ABSENT + 2;
    exec({0x0663, 0x0001});
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[3], ABSENT + 2);
    EXPECT_EQ(frame_pc(), CODE);
}

// These opcodes pair an operation with an operand form it does not have: byte access to an address
// register (0xD008), an unassigned mode (0xD03D), or a PC-relative or immediate destination
// (0xD13A, 0x00BC). Each must raise the illegal-instruction exception, vector 4, with the opcode's
// own address stacked.
TEST_F(AddSub, NoHandler) {
    for (uint16_t op : {0xD008, 0xD03D, 0xD13A, 0x9008, 0x903D, 0x913A, 0x5008, 0x503A, 0x0008, 0x00BC,
                        0x067A, 0x4408, 0x443A, 0x4208}) {
        SetUp();
        // The two zero words fill the places where extension words would be, so leftovers from an
        // earlier opcode cannot play a part.
        exec({op, 0, 0});
        EXPECT_EQ(at_vector(), 4) << std::hex << op;
        EXPECT_EQ(frame_pc(), CODE) << std::hex << op;
    }
}

} // namespace
