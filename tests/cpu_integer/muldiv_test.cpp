// Multiply and divide, word and long forms, with the divide-by-zero frames and the overflow cases.
#include "integer_cases.h"

using namespace integer;

namespace {

// Checks products, quotients, remainders and condition codes against literal values, mostly
// through run_cases() tables. Divide by zero and faulting operand reads are set up by hand,
// because there the stacked frame and the untouched registers matter. A divide that overflows must
// leave its registers alone and only report through the flags, whereas an overflowing 32-bit
// multiply still writes its low half. X passes through every row unchanged.
class MulDiv : public IntegerTest {};

TEST_F(MulDiv, MultiplyWord) {
    // The word forms read only the low 16 bits of each operand and write all 32 bits of the
    // result. Signed, 0x8000 * 0x7FFF is -32768 * 32767 = 0xC0008000; the same forms with 0xFFFF
    // in D1 multiply by -1.
    run_cases({
        {"MULU.W 0xFFFF squared",
         {0xC0C1},
         {{D0, 0xFFFF}, {D1, 0xFFFF}},
         X | V | C,
         {{D0, 0xFFFE0001}},
         X | N},
        {"MULS.W 0x8000 squared", {0xC1C1}, {{D0, 0x8000}, {D1, 0x8000}}, 0, {{D0, 0x40000000}}, 0},
        {"MULS.W negative", {0xC1C1}, {{D0, 0x8000}, {D1, 0x7FFF}}, 0, {{D0, 0xC0008000}}, N},
        {"MULS.W low words only", {0xC1C1}, {{D0, 0xABCD0002}, {D1, 0x1234FFFF}}, 0, {{D0, 0xFFFFFFFE}}, N},
        {"MULU.W by zero", {0xC0C1}, {{D0, 0x1234}, {D1, 0xFFFF0000}}, X | N | V | C, {{D0, 0}}, X | Z},
        {"MULU.W (A7)+", {0xC0DF}, {{D0, 3}, {A7, DATA}}, 0, {{D0, 6}, {A7, DATA + 2}}, 0, {{DATA, {0, 2}}}},
        {"MULU.W -(A7)", {0xC0E7}, {{D0, 3}, {A7, DATA + 2}}, 0, {{D0, 6}, {A7, DATA}}, 0, {{DATA, {0, 2}}}},
        {"MULS.W #imm", {0xC1FC, 0xFFFE}, {{D0, 3}}, 0, {{D0, 0xFFFFFFFA}}, N},
    });
}

// The 32-bit product forms take N and Z from the 32 bits written to Dl, as the 68040 does.
TEST_F(MulDiv, MultiplyLong) {
    // In the second instruction word 0x0800 selects signed, 0x0400 a 64-bit product, bits 14-12
    // name Dl and bits 2-0 Dh. 0x10000 squared is 2^32: the 32-bit form stores 0 and sets Z and V,
    // while the 64-bit form has a nonzero product and sets neither. If Dh and Dl are the same
    // register, the low half is what remains. The PC-relative base is CODE + 4, since the register
    // word comes before the displacement.
    run_cases({
        {"MULU.L (A0)+",
         {0x4C18, 0x0000},
         {{D0, 3}, {A0, DATA}},
         0,
         {{D0, 12}, {A0, DATA + 4}},
         0,
         {{DATA, {0, 0, 0, 4}}}},
        {"MULU.L #2, bit 31 set",
         {0x4C3C, 0x0000, 0x0000, 0x0002},
         {{D0, 0x40000000}},
         X | V | C,
         {{D0, 0x80000000}},
         X | N},
        {"MULU.L overflow, zero low half",
         {0x4C01, 0x0000},
         {{D0, 0x10000}, {D1, 0x10000}},
         0,
         {{D0, 0}},
         Z | V},
        {"MULS.L overflow, zero low half",
         {0x4C01, 0x0800},
         {{D0, 0x10000}, {D1, 0x10000}},
         0,
         {{D0, 0}},
         Z | V},
        {"MULS.L 0x80000000 * -1",
         {0x4C01, 0x0800},
         {{D0, 0x80000000}, {D1, 0xFFFFFFFF}},
         0,
         {{D0, 0x80000000}},
         N | V},
        {"MULS.L fits", {0x4C01, 0x0800}, {{D0, 0xFFFFFFFF}, {D1, 0xFFFFFFFF}}, 0, {{D0, 1}}, 0},
        {"MULU.L 32-bit keeps Dh", {0x4C01, 0x0002}, {{D0, 5}, {D1, 5}, {D2, 0x1234}}, 0, {{D0, 25}}, 0},
        {"MULS.L 64-bit h = l", {0x4C01, 0x0C00}, {{D0, 0x10000}, {D1, 0x10000}}, 0, {{D0, 0}}, 0},
        {"MULU.L 64-bit",
         {0x4C01, 0x0402},
         {{D0, 0xFFFFFFFF}, {D1, 0xFFFFFFFF}},
         0,
         {{D0, 1}, {D2, 0xFFFFFFFE}},
         N},
        {"MULS.L 64-bit negative",
         {0x4C01, 0x0C02},
         {{D0, 0xFFFFFFFF}, {D1, 2}},
         X,
         {{D0, 0xFFFFFFFE}, {D2, 0xFFFFFFFF}},
         X | N},
        {"MULU.L 64-bit zero", {0x4C01, 0x0402}, {{D0, 0}, {D1, 7}}, N | V | C, {{D0, 0}, {D2, 0}}, Z},
        {"MULU.L (d16,PC)",
         {0x4C3A, 0x1000, 0x0010},
         {{D1, 3}},
         0,
         {{D1, 6}},
         0,
         {{CpuTest::CODE + 4 + 0x10, {0, 0, 0, 2}}}},
    });
}

TEST_F(MulDiv, DivideWord) {
    // The quotient goes to the low word and the remainder to the high word, the remainder taking
    // the dividend's sign: -100 / 7 is -14 rest -2, or 0xFFFEFFF2, and 100 / -7 is -14 rest 2, or
    // 0x0002FFF2. On overflow D0 stays as it was, N and V are set, C is cleared and Z keeps its
    // old value.
    run_cases({
        {"DIVU.W 100/7", {0x80C1}, {{D0, 100}, {D1, 7}}, X | N | Z | V | C, {{D0, 0x0002000E}}, X},
        {"DIVS.W -100/7", {0x81C1}, {{D0, 0xFFFFFF9C}, {D1, 7}}, 0, {{D0, 0xFFFEFFF2}}, N},
        {"DIVS.W 100/-7", {0x81C1}, {{D0, 100}, {D1, 0xFFF9}}, 0, {{D0, 0x0002FFF2}}, N},
        {"DIVU.W quotient zero", {0x80C1}, {{D0, 3}, {D1, 7}}, 0, {{D0, 0x00030000}}, Z},
        {"DIVU.W overflow keeps Z", {0x80C1}, {{D0, 0x10000}, {D1, 1}}, X | Z | C, {}, X | N | Z | V},
        {"DIVU.W overflow", {0x80C1}, {{D0, 0x10000}, {D1, 1}}, 0, {}, N | V},
        {"DIVS.W -32768/1", {0x81C1}, {{D0, 0xFFFF8000}, {D1, 1}}, 0, {{D0, 0x00008000}}, N},
        {"DIVS.W 32768/1 overflow", {0x81C1}, {{D0, 0x00008000}, {D1, 1}}, 0, {}, N | V},
        {"DIVS.W 0x80000000/-1 overflow",
         {0x81C1},
         {{D0, 0x80000000}, {D1, 0xFFFF}},
         X | Z,
         {},
         X | N | Z | V},
        {"DIVS.W 0x80000000/1 overflow", {0x81C1}, {{D0, 0x80000000}, {D1, 1}}, 0, {}, N | V},
        {"DIVS.W -1/-1", {0x81C1}, {{D0, 0xFFFFFFFF}, {D1, 0xFFFF}}, 0, {{D0, 1}}, 0},
        {"DIVU.W #imm", {0x80FC, 0x0010}, {{D0, 0x12345}}, 0, {{D0, 0x00051234}}, 0},
        {"DIVU.W (A0)+",
         {0x80D8},
         {{D0, 10}, {A0, DATA}},
         0,
         {{D0, 0x00010003}, {A0, DATA + 2}},
         0,
         {{DATA, {0, 3}}}},
    });
}

TEST_F(MulDiv, DivideLong) {
    // 0x0400 in the second word takes the dividend from D2:D0, and 0x0002 puts the remainder in
    // D2. 1:00000001 / 2 gives 0x80000000 rest 1. A high half not below the divisor cannot fit:
    // 5:0 / 5 would be 2^32. -2^63 / -1 needs its own check, because the true quotient exceeds
    // even a signed 64-bit integer and the host's division would overflow.
    run_cases({
        {"DIVU.L Dq only", {0x4C41, 0x0000}, {{D0, 100}, {D1, 7}}, X | Z | N | V | C, {{D0, 14}}, X},
        {"DIVUL.L remainder", {0x4C41, 0x0002}, {{D0, 100}, {D1, 7}}, 0, {{D0, 14}, {D2, 2}}, 0},
        {"DIVS.L negative",
         {0x4C41, 0x0802},
         {{D0, 0xFFFFFF9C}, {D1, 7}},
         0,
         {{D0, 0xFFFFFFF2}, {D2, 0xFFFFFFFE}},
         N},
        {"DIVS.L 0x80000000/-1 overflow",
         {0x4C41, 0x0800},
         {{D0, 0x80000000}, {D1, 0xFFFFFFFF}},
         Z,
         {},
         N | Z | V},
        {"DIVS.L 64-bit -2^63/-1 overflow",
         {0x4C41, 0x0C02},
         {{D0, 0}, {D1, 0xFFFFFFFF}, {D2, 0x80000000}},
         0,
         {},
         N | V},
        {"DIVU.L 64-bit high >= divisor", {0x4C41, 0x0402}, {{D0, 0}, {D1, 5}, {D2, 5}}, C, {}, N | V},
        {"DIVU.L 64-bit", {0x4C41, 0x0402}, {{D0, 1}, {D1, 2}, {D2, 1}}, 0, {{D0, 0x80000000}, {D2, 1}}, N},
        {"DIVU.L #imm", {0x4C7C, 0x0000, 0x0000, 0x0004}, {{D0, 9}}, 0, {{D0, 2}}, 0},
    });
}

// Divide by zero: a format-2 frame with the next instruction's PC and the divide's own address. The
// word forms clear V first; the long forms keep every condition code.
TEST_F(MulDiv, DivideByZero) {
    struct Row {
        const char *name;
        // The length varies from one to four words, and the expected next PC is worked out from
        // it.
        std::vector<uint16_t> code;
        uint8_t ccr_in, ccr_out;
    };
    const Row rows[] = {
        {"DIVU.W #0", {0x80FC, 0x0000}, X | N | Z | V | C, X | N | Z | C},
        {"DIVS.W D1", {0x81C1}, V, 0},
        {"DIVU.L #0", {0x4C7C, 0x0000, 0x0000, 0x0000}, X | N | Z | V | C, X | N | Z | V | C},
        {"DIVS.L D1", {0x4C41, 0x0C02}, V | C, V | C},
    };
    for (const Row &r : rows) {
        SetUp();
        SCOPED_TRACE(r.name);
        regs.d[0] = 0x12345678;
        // The divisor of the register forms; the immediate rows carry their own zero. D0 and D2
        // hold nonzero patterns so that any write to them is noticed.
        regs.d[1] = 0;
        regs.d[2] = 0x9ABC;
        set_ccr(r.ccr_in);
        exec(r.code);
        ASSERT_EQ(at_vector(), 5);
        EXPECT_EQ(ccr(), r.ccr_out);
        EXPECT_EQ(regs.d[0], 0x12345678u);
        EXPECT_EQ(regs.d[2], 0x9ABCu);
        // Format 2, vector offset 5 * 4 = 0x14.
        EXPECT_EQ(frame_format(), 0x2014);
        // The four words of DIVU.L #0 give CODE + 8.
        EXPECT_EQ(frame_pc(), CODE + 2 * r.code.size());
        // The address field of a format 2 frame follows SR, PC and the format word, at offset 8.
        EXPECT_EQ(frame_long(8), CODE);
        // The stacked SR must already show V cleared by the word forms, not the flags from before
        // the divide.
        EXPECT_EQ(peek_w(regs.a[7]) & 0x1F, r.ccr_out);
    }

    // The (An)+ update is done before the exception.
    SetUp();
    // No divisor is written here: the case relies on DATA reading as zero.
    regs.a[0] = DATA;
    exec({0x80D8}); // DIVU.W (A0)+,D0
    ASSERT_EQ(at_vector(), 5);
    EXPECT_EQ(regs.a[0], DATA + 2);
    EXPECT_EQ(frame_pc(), CODE + 2);
}

TEST_F(MulDiv, ReadFaultRestarts) {
    regs.a[0] = ABSENT;
    regs.d[0] = 100;
    set_ccr(X | N);
    exec({0x4C18, 0x0000}); // MULU.L (A0)+,D0
    ASSERT_EQ(at_vector(), 2);
    // The opposite of the divide-by-zero case above: the operand never arrived, so the increment
    // is taken back and the whole instruction can be run again.
    EXPECT_EQ(regs.a[0], ABSENT);
    EXPECT_EQ(regs.d[0], 100u);
    EXPECT_EQ(ccr(), X | N);
    EXPECT_EQ(frame_pc(), CODE);

    SetUp();
    // The word predecrement lands on ABSENT itself.
    regs.a[0] = ABSENT + 2;
    exec({0x81E0}); // DIVS.W -(A0),D0
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], ABSENT + 2);
    EXPECT_EQ(frame_pc(), CODE);
}

TEST_F(MulDiv, NoHandler) {
    // An address register is no valid operand for any of these multiplies and divides, and the
    // last two opcodes use a mode 7 register number with no meaning. All must end at vector 4.
    for (uint16_t op : {0xC0C8, 0xC1C8, 0x80C8, 0x81C8, 0x4C08, 0x4C48, 0xC0FD, 0x4C7D}) {
        SetUp();
        exec({op, 0, 0});
        EXPECT_EQ(at_vector(), 4) << std::hex << op;
    }
}

} // namespace
