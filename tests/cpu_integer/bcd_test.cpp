// ABCD, SBCD, NBCD (exhaustive over every byte pair and X, decimal or not), PACK and UNPK.
#include "integer_cases.h"

using namespace integer;

namespace {

// Tests the packed-decimal instructions against plain integer models and against fixed rows. The
// model functions return the expected byte, carry and overflow in a Decimal; one test ties them to
// ordinary decimal sums, and the sweeps then hold the emulated CPU to them. The tables and fault
// tests add what the sweeps leave out: memory operands, address register steps, PACK and UNPK, and
// exceptions. All of them work on the shared regs and condition codes, so each starting state must
// be set before the instruction is stepped.
struct Decimal {
    uint32_t result;
    bool c, v;
};

// The digit rules, written out step by step in plain integers.
Decimal model_abcd(int t, int s, int x) {
    const int lo = (s & 15) + (t & 15) + x;
    const int raw = (s & 0xF0) + (t & 0xF0) + lo;
    int res = lo > 9 ? raw + 6 : raw;
    // Non-decimal digits can push res up to 0x205 (FF + FF + X), so the mask must reach bit 9;
    // masking to a byte would lose that carry.
    const bool c = (res & 0x3F0) > 0x90;
    if (c) res += 0x60;
    // V compares bit 7 before and after correction. For 45 + 38, raw is 0x7D and res is 0x83, so V
    // is set.
    return {(uint32_t)res & 0xFF, c, !(raw & 0x80) && (res & 0x80)};
}
Decimal model_sbcd(int t, int s, int x) {
    const int lo = (t & 15) - (s & 15) - x;
    const int raw = (t & 0xF0) - (s & 0xF0) + lo;
    const int adj = lo < 0 ? raw - 6 : raw;
    // The high correction depends on raw but the borrow on adj, and non-decimal input can split
    // them: 10 - 0F gives raw 1 and adj -5, so the result is 0xFB with the borrow set and no 0x60
    // taken off. Decimal digits cannot do this, since lo is then at least -10.
    const int res = raw < 0 ? adj - 0x60 : adj;
    // V is the reverse of the ABCD case: 00 - 30 has raw -0x30 with bit 7 set, and the corrected
    // byte 0x70 has it clear.
    return {(uint32_t)res & 0xFF, adj < 0, (raw & 0x80) && !(res & 0x80)};
}
// Subtracts from zero in 16-bit wraparound, so a borrow appears as high bits. For t = 01, lo is
// 0xFFFF, then 0xFFF9, and taking off 0x60 leaves 0x99. Only t = 0 with x = 0 gives no carry. The
// v field is a placeholder, as the NBCD sweep expects V unchanged.
Decimal model_nbcd(int t, int x) {
    int lo = (0 - (t & 15) - x) & 0xFFFF;
    if (lo > 9) lo = (lo - 6) & 0xFFFF;
    int res = (lo - (t & 0xF0)) & 0xFFFF;
    const bool c = (res & 0x1F0) > 0x90;
    if (c) res -= 0x60;
    return {(uint32_t)res & 0xFF, c, false};
}

int dec(int b) {
    return (b >> 4) * 10 + (b & 15);
}
int bcd(int n) {
    return (n / 10) << 4 | (n % 10);
}

// The models agree with decimal arithmetic on decimal bytes, and NBCD with SBCD from zero everywhere.
TEST(DecimalModel, MatchesDecimalArithmetic) {
    for (int x = 0; x < 2; x++)
        for (int t = 0; t < 256; t++) {
            const Decimal n = model_nbcd(t, x), s0 = model_sbcd(0, t, x);
            ASSERT_EQ(n.result, s0.result) << t;
            ASSERT_EQ(n.c, s0.c) << t;
            // From here on only valid decimal bytes count, because dec and bcd have no meaning for
            // digits above 9.
            if ((t & 15) > 9 || t > 0x99) continue;
            for (int s = 0; s < 0x9A; s++) {
                if ((s & 15) > 9) continue;
                const int sum = dec(t) + dec(s) + x, diff = dec(t) - dec(s) - x;
                const Decimal a = model_abcd(t, s, x), b = model_sbcd(t, s, x);
                ASSERT_EQ(a.result, (uint32_t)bcd(sum % 100));
                ASSERT_EQ(a.c, sum >= 100);
                // diff can be as low as -100 (00 - 99 - 1), so 100 is added before the remainder
                // to keep it from going negative.
                ASSERT_EQ(b.result, (uint32_t)bcd((diff + 100) % 100));
                ASSERT_EQ(b.c, diff < 0);
            }
        }
}

class Bcd : public IntegerTest {
  protected:
    // Runs `opcode` (D1 source, D0 destination) over every byte pair and X against the model.
    template <typename Model> void sweep(uint16_t opcode, bool two, bool sets_v, Model model) {
        load_words(CODE, {opcode});
        int bad = 0;
        for (int x = 0; x < 2; x++)
            for (int t = 0; t < 256; t++)
                for (int s = 0; s < (two ? 256 : 1); s++) {
                    // X carries the model's x into the instruction, while the old N, Z and V vary
                    // with the operands, so a flag that is wrongly kept or wrongly changed shows
                    // up.
                    const uint8_t stale = (uint8_t)((x ? X : 0) | ((s + 3 * t) & (N | Z | V)));
                    regs.d[0] = 0xABCDEF00 | (uint32_t)t;
                    regs.d[1] = 0x12345600 | (uint32_t)s;
                    set_ccr(stale);
                    regs.pc = CODE;
                    step();
                    const Decimal m = model(t, s, x);
                    // X and C both take the carry. Z is only ever cleared: a zero result keeps the
                    // old Z, which lets a multi-byte chain test the whole number for zero.
                    const uint8_t expect = (m.c ? X | C : 0) | (m.result & 0x80 ? N : 0) |
                                           (m.result == 0 ? stale & Z : 0) |
                                           (sets_v ? (m.v ? V : 0) : stale & V);
                    // The upper 24 bits of D0 must survive. Only the first five mismatches are
                    // printed, but bad counts them all for the final check.
                    if ((regs.d[0] != (0xABCDEF00 | m.result) || ccr() != expect || regs.pc != CODE + 2) &&
                        bad++ < 5)
                        ADD_FAILURE()
                            << std::hex << "opcode 0x" << opcode << " t=0x" << t << " s=0x" << s << " X=" << x
                            << ": D0 0x" << regs.d[0] << " (expected result 0x" << m.result << "), CCR 0x"
                            << (int)ccr() << " (expected 0x" << (int)expect << ")";
                }
        EXPECT_EQ(bad, 0);
    }
};

TEST_F(Bcd, AbcdSweep) {
    sweep(0xC101, true, true, [](int t, int s, int x) { return model_abcd(t, s, x); });
}
TEST_F(Bcd, SbcdSweep) {
    sweep(0x8101, true, true, [](int t, int s, int x) { return model_sbcd(t, s, x); });
}
// With two false, s stays 0 and the lambda ignores it; with sets_v false, the old V must come
// through.
TEST_F(Bcd, NbcdSweep) {
    sweep(0x4800, false, false, [](int t, int, int x) { return model_nbcd(t, x); });
}

// In the row 99 + 01, raw is 0x9A, the low correction makes 0xA0 and the high one 0x100, so the
// byte is 00 with a carry and the old Z stays.
TEST_F(Bcd, Table) {
    // Byte steps on A7 are 2, keeping the stack pointer even, but 1 on other address registers.
    // When both operands name one register, the source is read first: from DATA + 4, A7 reads 0x34
    // at DATA + 2, then 0x12 at DATA, where 0x46 is stored.
    run_cases({
        {"ABCD 45+38", {0xC101}, {{D0, 0x45}, {D1, 0x38}}, 0, {{D0, 0x83}}, N | V},
        {"ABCD 99+01 keeps Z", {0xC101}, {{D0, 0x99}, {D1, 0x01}}, Z, {{D0, 0x00}}, X | Z | C},
        {"ABCD 99+99+X", {0xC101}, {{D0, 0x99}, {D1, 0x99}}, X, {{D0, 0x99}}, X | N | V | C},
        {"ABCD 0F+01", {0xC101}, {{D0, 0x0F}, {D1, 0x01}}, 0, {{D0, 0x16}}, 0},
        {"SBCD 00-01", {0x8101}, {{D0, 0x00}, {D1, 0x01}}, 0, {{D0, 0x99}}, X | N | C},
        {"SBCD 45-38", {0x8101}, {{D0, 0x45}, {D1, 0x38}}, 0, {{D0, 0x07}}, 0},
        {"SBCD 80-01", {0x8101}, {{D0, 0x80}, {D1, 0x01}}, 0, {{D0, 0x79}}, 0},
        {"SBCD 00-00-X", {0x8101}, {{D0, 0}, {D1, 0}}, X, {{D0, 0x99}}, X | N | C},
        {"NBCD 00", {0x4800}, {{D0, 0}}, Z | V, {}, Z | V},
        {"NBCD 00 with X", {0x4800}, {{D0, 0}}, X, {{D0, 0x99}}, X | N | C},
        {"NBCD 01", {0x4800}, {{D0, 0x01}}, 0, {{D0, 0x99}}, X | N | C},
        {"NBCD 10", {0x4800}, {{D0, 0x10}}, 0, {{D0, 0x90}}, X | N | C},
        {"NBCD 99 keeps V", {0x4800}, {{D0, 0x99}}, V, {{D0, 0x01}}, X | V | C},
        {"ABCD D1,D0 upper bits", {0xC101}, {{D0, 0x12345601}, {D1, 0xFFFFFF01}}, 0, {{D0, 0x12345602}}, 0},
        {"ABCD -(A7),-(A7)",
         {0xCF0F},
         {{A7, DATA + 4}},
         0,
         {{A7, DATA}},
         0,
         {{DATA, {0x12, 0, 0x34}}},
         {{DATA, {0x46, 0, 0x34}}}},
        {"ABCD -(A0),-(A0)",
         {0xC108},
         {{A0, DATA + 2}},
         0,
         {{A0, DATA}},
         0,
         {{DATA, {0x12, 0x34}}},
         {{DATA, {0x46, 0x34}}}},
        {"SBCD -(A1),-(A2)",
         {0x8509},
         {{A1, DATA + 1}, {A2, DATA + 3}},
         0,
         {{A1, DATA}, {A2, DATA + 2}},
         0,
         {{DATA, {0x12, 0, 0x34}}},
         {{DATA + 2, {0x22}}}},
        {"NBCD (A7)+",
         {0x481F},
         {{A7, DATA}},
         0,
         {{A7, DATA + 2}},
         X | N | C,
         {{DATA, {0x01}}},
         {{DATA, {0x99}}}},
        {"NBCD -(A7)",
         {0x4827},
         {{A7, DATA + 2}},
         0,
         {{A7, DATA}},
         X | N | C,
         {{DATA, {0x10}}},
         {{DATA, {0x90}}}},
        {"NBCD (d16,A0)",
         {0x4828, 0x0001},
         {{A0, DATA}},
         0,
         {},
         X | C,
         {{DATA + 1, {0x55}}},
         {{DATA + 1, {0x45}}}},
    });
}

// A fault on the destination read of the -(Ay),-(Ax) forms restores Ay through fixup.
TEST_F(Bcd, SecondReadFault) {
    for (uint16_t op : {0x8509, 0xC509}) { // SBCD / ABCD -(A1),-(A2)
        SetUp();
        regs.a[1] = DATA + 1;
        // The source read at DATA succeeds, and predecrement then puts the destination at ABSENT,
        // so the fault comes after A1 has already moved.
        regs.a[2] = ABSENT + 1;
        set_ccr(X | Z);
        exec({op});
        ASSERT_EQ(at_vector(), 2) << std::hex << op;
        EXPECT_EQ(regs.a[1], DATA + 1);
        EXPECT_EQ(regs.a[2], ABSENT + 1);
        EXPECT_EQ(ccr(), X | Z);
        EXPECT_EQ(frame_pc(), CODE);
        // The fixup must not stay armed once the exception has been taken.
        EXPECT_EQ(fixup.flag, 0);
    }
    // A fault on the final write reports a finished instruction.
    SetUp();
    regs.a[1] = DATA + 1;
    regs.a[2] = ROM + 1;
    exec({0xC509});
    ASSERT_EQ(at_vector(), 2);
    // The stacked PC is already past the instruction, so it will not be rerun, and both
    // predecrements must therefore be kept.
    EXPECT_EQ(regs.a[1], DATA);
    EXPECT_EQ(regs.a[2], ROM);
    EXPECT_EQ(frame_pc(), CODE + 2);
}

// PACK adds the adjustment to the source word and joins bits 11-8 and 3-0: 0x3132 + 0xCFD0 wraps
// to 0x0102, giving 0x12. UNPK spreads the digits first and then adds: 0x12 becomes 0x0102, and +
// 0x3030 makes 0x3132. Neither changes the condition codes.
TEST_F(Bcd, PackUnpack) {
    // PACK from -(A7) takes two byte steps of 2, so A7 drops by 4; UNPK to -(A7) drops it by only
    // 2.
    run_cases({
        {"PACK D0,D1,#0",
         {0x8340, 0x0000},
         {{D0, 0x00000304}, {D1, 0xFFFFFFFF}},
         X | C,
         {{D1, 0xFFFFFF34}},
         X | C},
        {"PACK ASCII", {0x8340, 0x0000}, {{D0, 0x3132}, {D1, 0}}, 0, {{D1, 0x12}}, 0},
        {"PACK ASCII adj", {0x8340, 0xCFD0}, {{D0, 0x3132}, {D1, 0}}, 0, {{D1, 0x12}}, 0},
        {"PACK drops the low carry", {0x8340, 0x0001}, {{D0, 0x000F}, {D1, 0x55}}, 0, {{D1, 0x00}}, 0},
        {"UNPK D0,D1,#0x3030", {0x8380, 0x3030}, {{D0, 0x12}, {D1, 0xABCD0000}}, N, {{D1, 0xABCD3132}}, N},
        {"UNPK 9A", {0x8380, 0x0000}, {{D0, 0x9A}, {D1, 0}}, 0, {{D1, 0x090A}}, 0},
        {"UNPK FF adj FFFF", {0x8380, 0xFFFF}, {{D0, 0xFF}, {D1, 0}}, 0, {{D1, 0x0F0E}}, 0},
        {"PACK -(A0),-(A1)",
         {0x8348, 0x0000},
         {{A0, DATA + 2}, {A1, DATA + 8}},
         0,
         {{A0, DATA}, {A1, DATA + 7}},
         0,
         {{DATA, {0x37, 0x38}}},
         {{DATA + 7, {0x78}}}},
        {"PACK -(A0),-(A0)",
         {0x8148, 0x0000},
         {{A0, DATA + 3}},
         0,
         {{A0, DATA}},
         0,
         {{DATA, {0, 0x05, 0x06}}},
         {{DATA, {0x56, 0x05, 0x06}}}},
        {"PACK -(A7),-(A1)",
         {0x834F, 0x0000},
         {{A7, DATA + 4}, {A1, DATA + 9}},
         0,
         {{A7, DATA}, {A1, DATA + 8}},
         0,
         {{DATA, {0x01, 0, 0x02}}},
         {{DATA + 8, {0x12}}}},
        {"UNPK -(A0),-(A1)",
         {0x8388, 0x3030},
         {{A0, DATA + 1}, {A1, DATA + 8}},
         0,
         {{A0, DATA}, {A1, DATA + 6}},
         0,
         {{DATA, {0x47}}},
         {{DATA + 6, {0x34, 0x37}}}},
        {"UNPK -(A0),-(A7)",
         {0x8F88, 0x0000},
         {{A0, DATA + 1}, {A7, DATA + 8}},
         0,
         {{A0, DATA}, {A7, DATA + 6}},
         0,
         {{DATA, {0x47}}},
         {{DATA + 6, {0x04, 0x07}}}},
        {"UNPK -(A7),-(A1)",
         {0x838F, 0x0000},
         {{A7, DATA + 2}, {A1, DATA + 9}},
         0,
         {{A7, DATA}, {A1, DATA + 7}},
         0,
         {{DATA, {0x47}}},
         {{DATA + 7, {0x04, 0x07}}}},
    });
}

// The source read faults before the destination is reached, so both registers must hold their old
// values for the restart at CODE.
TEST_F(Bcd, PackReadFaultCommitsNothing) {
    regs.a[0] = ABSENT + 2;
    regs.a[1] = DATA + 8;
    exec({0x8348, 0x0000}); // PACK -(A0),-(A1),#0
    ASSERT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.a[0], ABSENT + 2);
    EXPECT_EQ(regs.a[1], DATA + 8);
    EXPECT_EQ(frame_pc(), CODE);
}

} // namespace
