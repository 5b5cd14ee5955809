// CMP, CMPA, CMPI and CMPM.
#include "integer_cases.h"

using namespace integer;

namespace {

// Tests the compare instructions, which subtract source from destination and keep only the flags.
// The table covers operand sizes, addressing modes and flag results through run_cases, and the
// remaining tests cover faulting reads and opcodes that must be rejected. A fault has to leave
// registers and condition codes as they were, so that the instruction can run again from its
// start.
class Compare : public IntegerTest {};

// An empty output list means no register may change, which catches a difference written back by
// mistake. X must pass through unchanged.
TEST_F(Compare, Table) {
    // CMPA.L (A0)+,A0 compares with A0 after its increment: memory holds 0x3004 and A0 has moved
    // from 0x3000 to 0x3004, hence Z. PC-relative operands count from their own extension word, so
    // the base is CODE + 2 for CMP but CODE + 4 or CODE + 6 after a CMPI immediate. Rows that
    // compare with #0 and load no memory need DATA to read as zero.
    run_cases({
        {"CMP.B 0x80 - 1 overflows", {0xB001}, {{D0, 0xFFFFFF80}, {D1, 1}}, X, {}, X | V},
        {"CMP.W equal low words", {0xB041}, {{D0, 0x11112222}, {D1, 0x33332222}}, 0, {}, Z},
        {"CMP.L #1 borrow", {0xB0BC, 0, 1}, {{D0, 0}}, 0, {}, N | C},
        {"CMPA.W sign-extends", {0xB0FC, 0xFFFF}, {{A0, 0xFFFFFFFF}}, 0, {}, Z},
        {"CMPA.W against 0x0000FFFF", {0xB0FC, 0xFFFF}, {{A0, 0x0000FFFF}}, X, {}, X | C},
        {"CMPA.L (A0)+,A0", {0xB1D8}, {{A0, DATA}}, 0, {{A0, DATA + 4}}, Z, {{DATA, {0, 0, 0x30, 0x04}}}},
        {"CMPA.W -(A0),A0", {0xB0E0}, {{A0, DATA + 2}}, 0, {{A0, DATA}}, Z, {{DATA, {0x30, 0x00}}}},
        {"CMP.W A1,D0 low word", {0xB049}, {{D0, 0x5}, {A1, 0x12340005}}, 0, {}, Z},
        {"CMP.B (A7)+", {0xB01F}, {{D0, 7}, {A7, DATA}}, 0, {{A7, DATA + 2}}, Z, {{DATA, {7}}}},
        {"CMP.B (A6)+", {0xB01E}, {{D0, 7}, {A6, DATA}}, 0, {{A6, DATA + 1}}, Z, {{DATA, {7}}}},
        {"CMP.B -(A7)", {0xB027}, {{D0, 7}, {A7, DATA + 2}}, 0, {{A7, DATA}}, N | C, {{DATA, {8}}}},
        {"CMP.B #imm low byte", {0xB03C, 0x7F05}, {{D0, 5}}, 0, {}, Z},
        {"CMP.W (A0) odd", {0xB050}, {{D0, 0x1234}, {A0, DATA + 1}}, 0, {}, Z, {{DATA + 1, {0x12, 0x34}}}},
        {"CMP.L (A0) odd",
         {0xB090},
         {{D0, 0x12345678}, {A0, DATA + 1}},
         0,
         {},
         Z,
         {{DATA + 1, {0x12, 0x34, 0x56, 0x78}}}},
        {"CMP.W (d16,PC)",
         {0xB07A, 0x0100},
         {{D0, 0xBEEF}},
         0,
         {},
         Z,
         {{CpuTest::CODE + 2 + 0x100, {0xBE, 0xEF}}}},
        {"CMPI.B #5,D1", {0x0C01, 0x0005}, {{D1, 0x03}}, X, {}, X | N | C},
        {"CMPI.W #0,(A2)+", {0x0C5A, 0x0000}, {{A2, DATA}}, 0, {{A2, DATA + 2}}, Z},
        {"CMPI.L #0,-(A2)", {0x0CA2, 0, 0}, {{A2, DATA + 4}}, 0, {{A2, DATA}}, Z},
        {"CMPI.B #k,(d16,PC)", {0x0C3A, 0x0042, 0x0100}, {}, 0, {}, Z, {{CpuTest::CODE + 4 + 0x100, {0x42}}}},
        {"CMPI.L #k,(d16,PC)",
         {0x0CBA, 0x1122, 0x3344, 0x0100},
         {},
         0,
         {},
         Z,
         {{CpuTest::CODE + 6 + 0x100, {0x11, 0x22, 0x33, 0x44}}}},
        {"CMPI.W #k,(d8,PC,D0.W)",
         {0x0C7B, 0x0101, 0x0010},
         {{D0, 0x20}},
         0,
         {},
         Z,
         {{CpuTest::CODE + 4 + 0x10 + 0x20, {0x01, 0x01}}}},
        {"CMPM.B (A0)+,(A0)+", {0xB108}, {{A0, DATA}}, 0, {{A0, DATA + 2}}, N | C, {{DATA, {0x05, 0x04}}}},
        {"CMPM.B (A7)+,(A7)+", {0xBF0F}, {{A7, DATA}}, 0, {{A7, DATA + 4}}, Z, {{DATA, {0x05, 0, 0x05}}}},
        {"CMPM.L (A1)+,(A2)+",
         {0xB589},
         {{A1, DATA}, {A2, DATA + 4}},
         X,
         {{A1, DATA + 4}, {A2, DATA + 8}},
         X | V,
         {{DATA, {0, 0, 0, 1, 0x80, 0, 0, 0}}}},
    });
}

// CMPM arms fixup for Ay across the second read: a fault there restores Ay and restarts the CMPM.
TEST_F(Compare, CmpmSecondReadFault) {
    regs.a[1] = DATA;
    regs.a[2] = ABSENT;
    set_ccr(X | Z);
    exec({0xB549}); // CMPM.W (A1)+,(A2)+
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[1], DATA);
    EXPECT_EQ(regs.a[2], ABSENT);
    EXPECT_EQ(ccr(), X | Z);
    EXPECT_EQ(frame_pc(), CODE);
    // Frame format 7 in the top four bits, with vector offset 8, which is vector 2 times 4.
    EXPECT_EQ(frame_format(), 0x7008);
    EXPECT_EQ(fixup.flag, 0);

    // The same with x = y: the second read follows the first operand and faults across the gap.
    SetUp();
    regs.a[3] = 0x1FFFFFE; // last word of FastRAM: the second word lies past its end
    exec({0xB74B});        // CMPM.W (A3)+,(A3)+
    ASSERT_EQ(at_vector(), 2);
    // A3 must return to its value before the first increment, not to the address that faulted.
    EXPECT_EQ(regs.a[3], 0x1FFFFFEu);
    EXPECT_EQ(frame_pc(), CODE);
}

// The only read faults here, so the postincrement must not be kept and the old N and V must
// remain.
TEST_F(Compare, ReadFaultCommitsNothing) {
    regs.a[0] = ABSENT;
    regs.d[1] = 3;
    set_ccr(N | V);
    exec({0xB258}); // CMP.W (A0)+,D1
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], ABSENT);
    EXPECT_EQ(ccr(), N | V);
    EXPECT_EQ(frame_pc(), CODE);
}

TEST_F(Compare, NoHandler) {
    // These encodings name operands the instructions do not accept: a byte compare with an address
    // register, an unassigned mode, and CMPI to an immediate or an address register.
    for (uint16_t op : {0xB008, 0xB03D, 0x0C3C, 0x0C08}) {
        SetUp();
        // The two zero words stand in for extension words, so the opcode alone decides the
        // outcome.
        exec({op, 0, 0});
        // Vector 4 is the illegal instruction exception.
        EXPECT_EQ(at_vector(), 4) << std::hex << op;
    }
}

} // namespace
