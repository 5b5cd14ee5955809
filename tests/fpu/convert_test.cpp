// Operand formats both ways: integers, single, double, extended and packed decimal from memory,
// registers and immediates into FPn, and FMOVE from FPn to memory and data registers, with rounding,
// saturation, denormals, infinities and NaNs.
#include "fpu_fixture.h"

namespace {

// Operands start here and take at most 12 bytes. The store test also fills the long before this
// address and the 16 bytes from it with a guard pattern, so that range has to stay free of code
// and stack.
constexpr uint32_t BUF = 0x3000;

// One load into FP0. The words are the opcode, the command word and any immediate data; the
// immediate cases leave mem empty. A byte immediate still takes a whole word and uses its low
// half, so 0xFFFD is read as 0xFD, which is -3.
struct InCase {
    const char *name;
    std::vector<uint16_t> words;
    std::vector<uint32_t> mem; // longs at BUF
    const char *value;         // FP0 afterwards
    uint32_t len;              // instruction length
};

class FpuConvertTest : public FpuTest {
  protected:
    // Parses the expected text at 64 bits, the register's precision, so a decimal such as 1.2 is
    // rounded to nearest before the comparison. NaN is handled first because it never compares
    // equal, and its sign is not checked. The separate sign test is needed because MPFR treats -0
    // and +0 as equal.
    void expect_fp0(const char *value) {
        Ref want(value, 64);
        if (mpfr_nan_p(want)) {
            EXPECT_TRUE(mpfr_nan_p(fp(0)));
            return;
        }
        EXPECT_TRUE(mpfr_equal_p(fp(0), want)) << mpfr_get_d(fp(0), MPFR_RNDN) << " expected " << value;
        EXPECT_EQ(mpfr_signbit(fp(0)) != 0, mpfr_signbit(want) != 0);
    }
};

// Runs each load with A0 at BUF and checks the value, the instruction length and that A0 did not
// move. The exception check lets INEX1 and UNFL through, so the last block runs one inexact packed
// load and requires INEX1 exactly.
TEST_F(FpuConvertTest, FormatsIntoRegisters) {
    // Memory operands are big-endian, so a word or byte sits at the top of its first long:
    // 0xFED40000 holds the word 0xFED4, -300. An extended exponent field of 0 still means
    // 2^-16383, so a significand of 1, worth 2^-63, gives 2^-16446. In packed data the top two
    // bits are the signs of the number and of its exponent: 0xC0020005 followed by 0x5 reads as
    // -5.5e-2.
    const InCase cases[] = {
        {"FMOVE.L (A0)", {0xF210, 0x4000}, {0x80000000}, "-2147483648", 4},
        {"FMOVE.W (A0)", {0xF210, 0x5000}, {0xFED40000}, "-300", 4},
        {"FMOVE.B (A0)", {0xF210, 0x5800}, {0x80000000}, "-128", 4},
        {"FMOVE.S 1.5", {0xF210, 0x4400}, {0x3FC00000}, "1.5", 4},
        {"FMOVE.S smallest denormal", {0xF210, 0x4400}, {0x00000001}, "0x1p-149", 4},
        {"FMOVE.S largest denormal", {0xF210, 0x4400}, {0x807FFFFF}, "-0x1.fffffcp-127", 4},
        {"FMOVE.S -0", {0xF210, 0x4400}, {0x80000000}, "-0", 4},
        {"FMOVE.S inf", {0xF210, 0x4400}, {0x7F800000}, "@Inf@", 4},
        {"FMOVE.S NaN", {0xF210, 0x4400}, {0xFF800001}, "@NaN@", 4},
        {"FMOVE.D 1.5", {0xF210, 0x5400}, {0x3FF80000, 0}, "1.5", 4},
        {"FMOVE.D smallest denormal", {0xF210, 0x5400}, {0, 1}, "0x1p-1074", 4},
        {"FMOVE.D NaN in the low long", {0xF210, 0x5400}, {0x7FF00000, 1}, "@NaN@", 4},
        {"FMOVE.D -inf", {0xF210, 0x5400}, {0xFFF00000, 0}, "-@Inf@", 4},
        {"FMOVE.X inf with the integer bit", {0xF210, 0x4800}, {0x7FFF0000, 0x80000000, 0}, "@Inf@", 4},
        {"FMOVE.X NaN", {0xF210, 0x4800}, {0x7FFF0000, 0xC0000000, 0}, "@NaN@", 4},
        {"FMOVE.X exponent 0 significand 1", {0xF210, 0x4800}, {0, 0, 1}, "0x1p-16446", 4},
        {"FMOVE.X unnormalised", {0xF210, 0x4800}, {0x3FFFFFFF, 0x40000000, 0}, "0.5", 4},
        {"FMOVE.X largest",
         {0xF210, 0x4800},
         {0x7FFE0000, 0xFFFFFFFF, 0xFFFFFFFF},
         "0x1.fffffffffffffffep16383",
         4},
        {"FMOVE.X -0", {0xF210, 0x4800}, {0x80000000, 0, 0}, "-0", 4},
        {"FMOVE.P 1.2 from digit nibble 12", {0xF210, 0x4C00}, {0x00000001, 0xC0000000, 0}, "1.2", 4},
        {"FMOVE.P thousands digit ignored", {0xF210, 0x4C00}, {0x00003001, 0x20000000, 0}, "1.2", 4},
        {"FMOVE.P -5.5e-2", {0xF210, 0x4C00}, {0xC0020005, 0x50000000, 0}, "-0.055", 4},
        {"FMOVE.P 16 fraction digits",
         {0xF210, 0x4C00},
         {0x00000003, 0x14159265, 0x35897932},
         "3.1415926535897932",
         4},
        {"FMOVE.P 1e999", {0xF210, 0x4C00}, {0x09990001, 0, 0}, "1e999", 4},
        {"FMOVE.P -inf", {0xF210, 0x4C00}, {0xFFFF0000, 0, 0}, "-@Inf@", 4},
        {"FMOVE.P NaN", {0xF210, 0x4C00}, {0x7FFF0000, 0, 1}, "@NaN@", 4},
        {"FMOVE.B #-3", {0xF23C, 0x5800, 0xFFFD}, {}, "-3", 6},
        {"FMOVE.W #-300", {0xF23C, 0x5000, 0xFED4}, {}, "-300", 6},
        {"FMOVE.L #imm", {0xF23C, 0x4000, 0x0001, 0x0000}, {}, "65536", 8},
        {"FMOVE.S #1.5", {0xF23C, 0x4400, 0x3FC0, 0x0000}, {}, "1.5", 8},
        {"FMOVE.D #1.5", {0xF23C, 0x5400, 0x3FF8, 0, 0, 0}, {}, "1.5", 12},
        {"FMOVE.X #-1.5", {0xF23C, 0x4800, 0xBFFF, 0, 0xC000, 0, 0, 0}, {}, "-1.5", 16},
        {"FMOVE.P #12.5", {0xF23C, 0x4C00, 0x0001, 0x0001, 0x2500, 0, 0, 0}, {}, "12.5", 16},
    };
    for (const InCase &c : cases) {
        SCOPED_TRACE(c.name);
        regs.a[0] = BUF;
        for (size_t i = 0; i < c.mem.size(); i++)
            poke_l(BUF + 4 * i, c.mem[i]);
        // Clears the status left by the previous case, so the exception check below sees this load
        // alone.
        fpu_set_fpsr(0);
        exec(c.words);
        expect_fp0(c.value);
        EXPECT_EQ(regs.pc, CODE + c.len);
        EXPECT_EQ(regs.a[0], BUF);
        // (a rounded decimal is INEX1; the denormal extended operand is tiny, UNFL)
        EXPECT_EQ(fpu.fpsr_exception & ~(FPSR_INEX1 | FPSR_UNFL), 0u);
    }
    // Packed text is rounded to nearest: 1.2 is inexact, reported as the source's rounding (INEX1).
    poke_l(BUF, 0x00000001);
    poke_l(BUF + 4, 0x20000000);
    poke_l(BUF + 8, 0);
    // FMOVE.P (A0),FP0, with A0 still at BUF from the last pass of the loop.
    exec({0xF210, 0x4C00});
    EXPECT_EQ(fpu.fpsr_exception, FPSR_INEX1);
}

// Data registers are used with the formats of four bytes or less. Word and byte operands come from
// the low end of the register, unlike in memory: 0x12348000 gives 0x8000, -32768, and the other
// bits must have no effect.
TEST_F(FpuConvertTest, DataRegisterSources) {
    struct Case {
        uint16_t cmd;
        uint32_t d0;
        const char *value;
    } const cases[] = {
        {0x4000, 0xFFFFFFFF, "-1"},     // FMOVE.L D0,FP0
        {0x5000, 0x12348000, "-32768"}, // FMOVE.W D0,FP0
        {0x5800, 0x1234567F, "127"},    // FMOVE.B D0,FP0
        {0x4400, 0x3FC00000, "1.5"},    // FMOVE.S D0,FP0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        regs.d[0] = c.d0;
        exec({0xF200, c.cmd});
        expect_fp0(c.value);
    }
}

// Each step checks both the value fetched and the side effect of its mode: the new address
// register, or the PC after the extension word.
TEST_F(FpuConvertTest, SourceAddressingModes) {
    // (A0)+ by the operand size; (A7)+ for a byte steps by 2 and reads the byte at A7.
    regs.a[0] = BUF;
    poke_l(BUF, 0x40000000);
    poke_l(BUF + 4, 0);
    exec({0xF218, 0x5400}); // FMOVE.D (A0)+,FP0
    expect_fp0("2");
    EXPECT_EQ(regs.a[0], BUF + 8);
    regs.a[7] = 0x4000;
    // The two bytes differ so that the value shows which one was read: 127 from A7 itself, 1 from
    // A7 + 1.
    poke_w(0x4000, 0x7F01);
    exec({0xF21F, 0x5800}); // FMOVE.B (A7)+,FP0
    expect_fp0("127");
    EXPECT_EQ(regs.a[7], 0x4002u);
    // -(A0) for an extended operand.
    regs.a[0] = BUF + 12;
    poke_l(BUF, 0xBFFF0000);
    poke_l(BUF + 4, 0x80000000);
    poke_l(BUF + 8, 0);
    exec({0xF220, 0x4800}); // FMOVE.X -(A0),FP0
    expect_fp0("-1");
    EXPECT_EQ(regs.a[0], BUF);
    // (d16,PC): base is the displacement word's address.
    poke_l(CODE + 4 + 8, 42);
    // The displacement word is the third word, at CODE + 4, so the operand is at CODE + 12. That
    // is beyond the six instruction bytes, so placing the instruction does not overwrite it.
    exec({0xF23A, 0x4000, 0x0008}); // FMOVE.L (8,PC),FP0
    expect_fp0("42");
    EXPECT_EQ(regs.pc, CODE + 6);
    // (d8,A0,D1.W*4)
    regs.a[0] = BUF;
    // The index is the sign-extended low word, 3, scaled by 4 to 12; with the displacement of 8
    // the operand is at BUF + 20. The ones in the high word would move the address far away if the
    // index were taken as a long.
    regs.d[1] = 0xFFFF0003;
    poke_l(BUF + 8 + 12, 0xFFFFFFF9);
    exec({0xF230, 0x4000, 0x1408}); // FMOVE.L (8,A0,D1.W*4),FP0
    expect_fp0("-7");
    EXPECT_EQ(regs.pc, CODE + 6);
}

// One store from FP0. The command word selects the destination format and, for packed, carries the
// k-factor in its low seven bits. The fpcr field sets only the rounding mode: 0x00 nearest, 0x10
// toward zero, 0x20 down, 0x30 up. The exc field is compared with the whole exception status, so
// an extra flag fails the case too.
struct OutCase {
    const char *name;
    uint16_t cmd;
    const char *value; // FP0
    uint32_t fpcr;
    std::vector<uint32_t> longs; // expected at BUF (a word or byte left-aligned in the first long)
    uint32_t exc;
};

// Stores FP0 through (A0) into a buffer filled with a pattern, then checks the bytes written, the
// bytes on either side, the exceptions and that the condition codes are untouched.
TEST_F(FpuConvertTest, RegistersToMemory) {
    // Integers out of range saturate with OPERR alone, without INEX2. An exact single or double
    // denormal still sets UNFL, but a value that rounds up to the smallest normal does not. A
    // positive k counts significant digits and k <= 0 counts digits after the point: 12345.678
    // gives 1.23e4 for k=3 and 1.234568e4 for k=-2. At least one digit is kept, so 0.099999 with
    // k=0 becomes 1e-1. A four-digit exponent sets OPERR and puts its thousands digit in bits
    // 15-12: 0x49514002 is 2e-4951.
    const OutCase cases[] = {
        {"L 3.0e9", 0x6000, "3e9", 0, {0x7FFFFFFF}, FPSR_OPERR},
        {"L -3.0e9", 0x6000, "-3e9", 0, {0x80000000}, FPSR_OPERR},
        {"L NaN", 0x6000, "@NaN@", 0, {0x7FFFFFFF}, FPSR_OPERR},
        {"L -NaN", 0x6000, "-@NaN@", 0, {0x80000000}, FPSR_OPERR},
        {"L -inf", 0x6000, "-@Inf@", 0, {0x80000000}, FPSR_OPERR},
        {"L 2^70", 0x6000, "0x1p70", 0, {0x7FFFFFFF}, FPSR_OPERR},
        {"L 2.5 nearest", 0x6000, "2.5", 0x00, {2}, FPSR_INEX2},
        {"L 2.5 up", 0x6000, "2.5", 0x30, {3}, FPSR_INEX2},
        {"L -2.5 toward zero", 0x6000, "-2.5", 0x10, {0xFFFFFFFE}, FPSR_INEX2},
        {"W 40000", 0x7000, "40000", 0, {0x7FFF0000}, FPSR_OPERR},
        {"W -1.5 down", 0x7000, "-1.5", 0x20, {0xFFFE0000}, FPSR_INEX2},
        {"B -200", 0x7800, "-200", 0, {0x80000000}, FPSR_OPERR},
        {"B 127.4", 0x7800, "127.4", 0, {0x7F000000}, FPSR_INEX2},
        {"S 1.5", 0x6400, "1.5", 0, {0x3FC00000}, 0},
        {"S 1/3 nearest", 0x6400, "0x1.5555555555555556p-2", 0x00, {float_bits(1.0f / 3.0f)}, FPSR_INEX2},
        {"S 1/3 up", 0x6400, "0x1.5555555555555556p-2", 0x30, {0x3EAAAAAB}, FPSR_INEX2},
        {"S -1/3 down", 0x6400, "-0x1.5555555555555556p-2", 0x20, {0xBEAAAAAB}, FPSR_INEX2},
        {"S -1/3 toward zero", 0x6400, "-0x1.5555555555555556p-2", 0x10, {0xBEAAAAAA}, FPSR_INEX2},
        {"S smallest denormal", 0x6400, "0x1p-149", 0, {0x00000001}, FPSR_UNFL}, // tiny, exact
        {"S half the smallest denormal", 0x6400, "0x1p-150", 0, {0}, FPSR_UNFL | FPSR_INEX2},
        {"S 1.5 x smallest/2", 0x6400, "0x1.8p-150", 0, {0x00000001}, FPSR_UNFL | FPSR_INEX2},
        {"S denormal rounded up", 0x6400, "0x1p-150", 0x30, {0x00000001}, FPSR_UNFL | FPSR_INEX2},
        {"S rounds up to the smallest normal", 0x6400, "0x1.ffffffp-127", 0, {0x00800000}, FPSR_INEX2},
        {"S overflow in rounding", 0x6400, "0x1.ffffffp127", 0, {0x7F800000}, FPSR_OVFL | FPSR_INEX2},
        {"S largest finite toward zero", 0x6400, "-0x1.ffffffp127", 0x10, {0xFF7FFFFF}, FPSR_INEX2},
        {"S 2^128", 0x6400, "0x1p128", 0, {0x7F800000}, FPSR_OVFL | FPSR_INEX2},
        {"S -0", 0x6400, "-0", 0, {0x80000000}, 0},
        {"S -inf", 0x6400, "-@Inf@", 0, {0xFF800000}, 0},
        {"S NaN", 0x6400, "@NaN@", 0, {0x7FFFFFFF}, 0},
        {"D 1.5", 0x7400, "1.5", 0, {0x3FF80000, 0}, 0},
        {"D 1/3 up", 0x7400, "0x1.5555555555555556p-2", 0x30, {0x3FD55555, 0x55555556}, FPSR_INEX2},
        {"D smallest denormal", 0x7400, "0x1p-1074", 0, {0, 1}, FPSR_UNFL},
        {"D largest denormal", 0x7400, "0x1.ffffffffffffep-1023", 0, {0x000FFFFF, 0xFFFFFFFF}, FPSR_UNFL},
        {"D 1e-400", 0x7400, "1e-400", 0, {0, 0}, FPSR_UNFL | FPSR_INEX2},
        {"D overflow in rounding",
         0x7400,
         "0x1.fffffffffffff8p1023",
         0,
         {0x7FF00000, 0},
         FPSR_OVFL | FPSR_INEX2},
        {"D largest finite toward zero",
         0x7400,
         "0x1.fffffffffffff8p1023",
         0x10,
         {0x7FEFFFFF, 0xFFFFFFFF},
         FPSR_INEX2},
        {"D overflow toward zero",
         0x7400,
         "0x1p1024",
         0x10,
         {0x7FEFFFFF, 0xFFFFFFFF},
         FPSR_OVFL | FPSR_INEX2},
        {"D NaN", 0x7400, "@NaN@", 0, {0x7FFFFFFF, 0xFFFFFFFF}, 0},
        {"D -inf", 0x7400, "-@Inf@", 0, {0xFFF00000, 0}, 0},
        {"X 2^-16446", 0x6800, "0x1p-16446", 0, {0, 0, 1}, 0},
        {"X -1.5", 0x6800, "-1.5", 0, {0xBFFF0000, 0xC0000000, 0}, 0},
        {"X largest", 0x6800, "0x1.fffffffffffffffep16383", 0, {0x7FFE0000, 0xFFFFFFFF, 0xFFFFFFFF}, 0},
        {"X NaN", 0x6800, "@NaN@", 0, {0x7FFF0000, 0xFFFFFFFF, 0xFFFFFFFF}, 0},
        {"X -inf", 0x6800, "-@Inf@", 0, {0xFFFF0000, 0, 0}, 0},
        {"X -0", 0x6800, "-0", 0, {0x80000000, 0, 0}, 0},
        {"P 12345.678 k=3", 0x6C03, "12345.678", 0, {0x00040001, 0x23000000, 0}, FPSR_INEX2},
        {"P 12345.678 k=-2", 0x6C7E, "12345.678", 0, {0x00040001, 0x23456800, 0}, FPSR_INEX2},
        {"P -12345.678 k=3", 0x6C03, "-12345.678", 0, {0x80040001, 0x23000000, 0}, FPSR_INEX2},
        {"P -12345.678 k=-2", 0x6C7E, "-12345.678", 0, {0x80040001, 0x23456800, 0}, FPSR_INEX2},
        {"P -12345.678 k=3 down", 0x6C03, "-12345.678", 0x20, {0x80040001, 0x24000000, 0}, FPSR_INEX2},
        {"P -12345.678 k=3 up", 0x6C03, "-12345.678", 0x30, {0x80040001, 0x23000000, 0}, FPSR_INEX2},
        {"P 12345.678 k=3 up", 0x6C03, "12345.678", 0x30, {0x00040001, 0x24000000, 0}, FPSR_INEX2},
        {"P -0.05 k=-2", 0x6C7E, "-0.05", 0, {0xC0020005, 0, 0}, FPSR_INEX2},
        {"P 9.9999 k=-3", 0x6C7D, "9.9999", 0, {0x00010001, 0, 0}, FPSR_INEX2},
        {"P 0.099999 k=0", 0x6C00, "0.099999", 0, {0x40010001, 0, 0}, FPSR_INEX2},
        {"P 1000 k=0", 0x6C00, "1000", 0, {0x00030001, 0, 0}, 0},
        {"P 2^-16446 k=1", 0x6C01, "0x1p-16446", 0, {0x49514002, 0, 0}, FPSR_OPERR | FPSR_INEX2},
        {"P 1e1000 k=1", 0x6C01, "1e1000", 0, {0x00001001, 0, 0}, FPSR_OPERR | FPSR_INEX2},
        {"P -0", 0x6C03, "-0", 0, {0x80000000, 0, 0}, 0},
        {"P inf", 0x6C03, "@Inf@", 0, {0x7FFF0000, 0, 0}, 0},
        {"P -NaN", 0x6C03, "-@NaN@", 0, {0xFFFF0000, 0xFFFFFFFF, 0xFFFFFFFF}, 0},
    };
    for (const OutCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The fill reaches BUF + 15 so that a 12-byte store still has a guard byte after it.
        for (uint32_t a = BUF - 4; a < BUF + 16; a += 4)
            poke_l(a, 0xA5A5A5A5);
        set_fp(0, c.value);
        regs.a[0] = BUF;
        fpu_set_fpcr(c.fpcr);
        fpu_set_fpsr(0x0F000000); // condition codes stay
        exec({0xF210, c.cmd});
        // Bits 12-10 of the command word hold the format: 0x7000 gives 0x1000, a word, and 0x7800
        // gives 0x1800, a byte. The k-factor lies below this mask. Other formats write as many
        // longs as the case lists.
        const uint32_t bytes = (c.cmd & 0x1C00) == 0x1000   ? 2
                               : (c.cmd & 0x1C00) == 0x1800 ? 1
                                                            : 4 * c.longs.size();
        // Takes the expected bytes from the most significant end: byte 5 is the second long
        // shifted right by 16.
        for (uint32_t i = 0; i < bytes; i++)
            EXPECT_EQ(peek_b(BUF + i), (c.longs[i / 4] >> (24 - 8 * (i % 4))) & 0xFF) << i;
        EXPECT_EQ(peek_b(BUF + bytes), 0xA5);
        EXPECT_EQ(peek_l(BUF - 4), 0xA5A5A5A5u);
        EXPECT_EQ(fpu.fpsr_exception, c.exc);
        EXPECT_EQ(fpu.fpsr_cc, 0x0F000000u);
        EXPECT_EQ(regs.pc, CODE + 4);
    }
}

// A k-factor of 20 asks for more digits than the packed format holds, so the store delivers 17 and
// sets OPERR beside INEX2. The expected digits come from MPFR's own decimal conversion of FP0.
TEST_F(FpuConvertTest, PackedWithSeventeenDigitsSetsOperr) {
    set_fp(0, "12345.678");
    char want[24];
    mpfr_exp_t x;
    {
        // The scope has to close before the store runs, because its destructor restores the
        // exponent range the FPU works with.
        RefScope scope;
        mpfr_get_str(want, &x, 10, 17, fp(0), MPFR_RNDN);
    }
    regs.a[0] = BUF;
    exec({0xF210, 0x6C14}); // FMOVE.P FP0,(A0){#20}
    // MPFR puts the decimal point before the first digit and the packed format puts it after, so
    // an exponent of 5 here corresponds to the 4 in the first long below.
    EXPECT_EQ(x, 5);
    EXPECT_EQ(peek_l(BUF), 0x00040000u | (uint32_t)(want[0] - '0'));
    // The first digit went into the low nibble of the first long. The other sixteen fill two
    // longs, eight to each, with the earliest digit in the highest nibble.
    uint32_t w1 = 0, w2 = 0;
    for (int i = 1; i <= 8; i++)
        w1 = (w1 << 4) | (uint32_t)(want[i] - '0');
    for (int i = 9; i <= 16; i++)
        w2 = (w2 << 4) | (uint32_t)(want[i] - '0');
    EXPECT_EQ(peek_l(BUF + 4), w1);
    EXPECT_EQ(peek_l(BUF + 8), w2);
    EXPECT_EQ(fpu.fpsr_exception, FPSR_OPERR | FPSR_INEX2);
    EXPECT_EQ(fpu.fpsr_accrued, FPSR_ACCR_IOP | FPSR_ACCR_INEX);
}

// Covers what a store does to its destination: partial writes to a data register, the step of each
// address register mode, and the PC after absolute addresses. Stores leave FP0 alone, so one
// loaded value serves several of them in a row.
TEST_F(FpuConvertTest, DestinationsAndTheirRegisterSteps) {
    set_fp(0, "-2");
    regs.d[0] = 0x12345678;
    exec({0xF200, 0x7000}); // FMOVE.W FP0,D0 keeps the high word
    EXPECT_EQ(regs.d[0], 0x1234FFFEu);
    // Reloaded because the word store above changed the low half, and the byte store must be seen
    // to keep bits 15-8.
    regs.d[0] = 0x12345678;
    exec({0xF200, 0x7800}); // FMOVE.B FP0,D0 keeps the upper 24 bits
    EXPECT_EQ(regs.d[0], 0x123456FEu);
    exec({0xF200, 0x6000}); // FMOVE.L FP0,D0
    EXPECT_EQ(regs.d[0], 0xFFFFFFFEu);
    exec({0xF200, 0x6400}); // FMOVE.S FP0,D0
    EXPECT_EQ(regs.d[0], 0xC0000000u);

    regs.a[7] = 0x4000;
    // Cleared first so that the word read back shows the byte went to the even address, as 0xFE00,
    // with the odd byte untouched.
    poke_w(0x3FFE, 0);
    exec({0xF227, 0x7800}); // FMOVE.B FP0,-(A7): A7 stays even
    EXPECT_EQ(regs.a[7], 0x3FFEu);
    EXPECT_EQ(peek_w(0x3FFE), 0xFE00);

    regs.a[0] = BUF + 12;
    exec({0xF220, 0x6800}); // FMOVE.X FP0,-(A0)
    EXPECT_EQ(regs.a[0], BUF);
    // For -2 the first word is the sign bit plus the biased exponent 1 + 16383 = 0x4000, hence
    // 0xC000, and the significand is just the integer bit.
    EXPECT_EQ(mem_x(BUF), (Xbits{0xC0000000, 0x80000000, 0}));

    // The dynamic k-factor (low seven bits of D0; 0x7E is -2) moves -(A0) by the 12 bytes it writes.
    set_fp(0, "12345.678");
    // The bits above the low seven are all ones to show that they are ignored: 0x7E is 126, and
    // 126 - 128 = -2.
    regs.d[0] = 0xFFFFFF7E;
    regs.a[0] = BUF + 12;
    // Guards the long just above the operand, where a store that used A0 before decrementing it
    // would write.
    poke_l(BUF + 12, 0xA5A5A5A5);
    exec({0xF220, 0x7C00}); // FMOVE.P FP0,-(A0){D0}
    EXPECT_EQ(regs.a[0], BUF);
    EXPECT_EQ(mem_x(BUF), (Xbits{0x00040001, 0x23456800, 0}));
    EXPECT_EQ(peek_l(BUF + 12), 0xA5A5A5A5u);

    // FP0 still holds 12345.678. Only the high long of the double is compared. The short address
    // adds one extension word, the long address below adds two, so the PC ends at CODE + 6 and
    // then CODE + 8.
    exec({0xF238, 0x7400, 0x3000}); // FMOVE.D FP0,(0x3000).W
    EXPECT_EQ(peek_l(0x3000), 0x40C81CD6u);
    EXPECT_EQ(regs.pc, CODE + 6);
    exec({0xF239, 0x6400, 0x0000, 0x3000}); // FMOVE.S FP0,(0x3000).L
    EXPECT_EQ(peek_l(0x3000), float_bits(12345.678f));
    EXPECT_EQ(regs.pc, CODE + 8);

    regs.a[0] = BUF;
    exec({0xF218, 0x6000}); // FMOVE.L FP0,(A0)+
    EXPECT_EQ(regs.a[0], BUF + 4);
    // 12345.678 rounded to the nearest integer.
    EXPECT_EQ(peek_l(BUF), 12346u);
}

TEST_F(FpuConvertTest, ExtendedRoundTripsThroughMemory) {
    // Every extended bit pattern that names a number comes back unchanged from FMOVE.X in and out.
    const Xbits cases[] = {
        {0x3FFF0000, 0x80000000, 0},
        {0xC00E0000, 0xDEADBEEF, 0x12345678},
        {0x00010000, 0x80000000, 0},
        {0x00000000, 0x7FFFFFFF, 0xFFFFFFFF},
        {0x80000000, 0x00000000, 0x00000001},
        {0x7FFE0000, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x7FFF0000, 0, 0},
        {0x43210000, 0x80000000, 0x00000001},
    };
    // Each direction is checked separately, so a failure shows whether the load or the store is at
    // fault.
    for (const Xbits &x : cases) {
        SCOPED_TRACE(::testing::PrintToString(x));
        poke_x(BUF, x);
        regs.a[0] = BUF;
        exec({0xF210, 0x4800}); // FMOVE.X (A0),FP0
        // fp_bits derives the layout from the MPFR value without using the FPU's own conversion,
        // so matching errors in load and store cannot cancel out.
        EXPECT_EQ(fp_bits(0), x);
        // Without this, a store that wrote nothing would still pass, because the input pattern
        // would be in the buffer.
        poke_x(BUF, {0, 0, 0});
        exec({0xF210, 0x6800}); // FMOVE.X FP0,(A0)
        EXPECT_EQ(mem_x(BUF), x);
    }
}

} // namespace
