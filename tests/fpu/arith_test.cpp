// The general FPU instruction: rounding in every mode and precision, special operands and exception
// bits, transcendental functions, FMOD/FREM/FSCALE, FMOVECR, FSINCOS, FCMP/FTST and refused encodings.
// Expected values come from MPFR at 256 bits, rounded here.
#include <functional>

#include "fpu_fixture.h"

namespace {

using Op2 = std::function<int(mpfr_ptr, mpfr_srcptr, mpfr_srcptr)>;

// The second operand is FP1, the source register, so the one-operand FSQRT row reads only that one
// and ignores the first.
struct RoundCase {
    const char *name;
    // Bits 10-12 select the source register, bits 7-9 the destination and bits 0-6 the operation:
    // 0x0422 is source 1, destination 0, opmode 0x22.
    uint16_t cmd; // FPU command word with FP1 as source and FP0 as destination
    Op2 op;       // FP0 op FP1 at high precision
};

// Each lambda rounds to nearest at the reference precision, not in the mode under test; the mode
// is applied once, later, by round_ref. Every second operand in operand_pairs is positive and
// nonzero, which FSQRT and FDIV depend on: check_rounding forms no OPERR or DZ bit, so a pair
// ending in zero or a negative number would not fit it.
const RoundCase round_ops[] = {
    {"FADD", 0x0422, [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { return mpfr_add(r, a, b, MPFR_RNDN); }},
    {"FSUB", 0x0428, [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { return mpfr_sub(r, a, b, MPFR_RNDN); }},
    {"FMUL", 0x0423, [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { return mpfr_mul(r, a, b, MPFR_RNDN); }},
    {"FDIV", 0x0420, [](mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) { return mpfr_div(r, a, b, MPFR_RNDN); }},
    {"FSQRT", 0x0404, [](mpfr_ptr r, mpfr_srcptr, mpfr_srcptr b) { return mpfr_sqrt(r, b, MPFR_RNDN); }},
};

// 64-bit operands: ordinary inexact cases, a carry into the next binade, a single subnormal product and
// a single overflow.
const char *const operand_pairs[][2] = {
    {"1", "3"},
    {"0x1.23456789abcdef0p0", "0x1.fedcba987654321p-7"},
    {"-0x1.fffffffffffffffep0", "0x1.0000000000000002p-30"},
    {"0x1.8000000000000002p-130", "0x1.4p-5"},
    {"0x1.fffffffep127", "0x1.8p0"},
};

// The check lives in a fixture method because the same row is run under FPCR precisions and again
// through the single and double opcodes, with the expected precision passed separately from the
// FPCR value.
class FpuArithTest : public FpuTest {
  protected:
    // Runs cmd on FP0/FP1 under fpcr and compares FP0 and FPSR with the reference rounded to prec.
    void check_rounding(const RoundCase &c, const char *a, const char *b, uint32_t fpcr, int prec,
                        uint16_t cmd) {
        // FPCR bits 4-5 hold the mode: 0 nearest, 1 toward zero, 2 down, 3 up.
        const mpfr_rnd_t rnd = mode_of(fpcr);
        // The register under test is 64 bits wide whatever the rounding precision, so the expected
        // value is held in 64 bits even when it was rounded to 24 or 53.
        Ref exact, out(64);
        bool inexact, ovfl, unfl;
        {
            // The scope closes before round_ref and exec run; keep it around the high-precision
            // work only.
            RefScope scope;
            Ref ra(a), rb(b);
            c.op(exact, ra, rb);
        }
        // A single rounding from the wide value to prec. Going through 64 bits first could create
        // a tie that the true result does not have and so change the last bit.
        inexact = round_ref(out, exact, prec, rnd);
        {
            RefScope scope;
            // overflow and underflow as MPFR judges them on the result rounded without exponent limits
            Ref unbounded(prec);
            // Rounding comes before the exponent test, because rounding itself can carry a value
            // past the limit.
            mpfr_set(unbounded, exact, rnd);
            // MPFR keeps the significand in [0.5, 1), so its exponents are one above the usual
            // ones: the largest single, just under 2^128, has exponent 128, not 127.
            const long emax = prec == 64 ? 16384 : prec == 53 ? 1024 : 128;
            // By the same counting the smallest single subnormal, 2^-149, is 0.5 * 2^-148, and the
            // smallest extended one, 2^-16446, has exponent -16445.
            const long emin = prec == 64 ? -16445 : prec == 53 ? -1073 : -148;
            // a tiny IEEE result (below the smallest normal) counts as underflow, exact or not
            const long emin_normal = prec == 64 ? emin : prec == 53 ? -1021 : -125;
            // For 0x1.fffffffep127 + 1.5 at 24 bits, rounding to nearest carries to 2^128,
            // exponent 129, which overflows; toward zero the result stays just below 2^128,
            // exponent 128, and does not.
            ovfl = mpfr_get_exp(unbounded) > emax;
            // The product 0x1.8000000000000002p-130 * 0x1.4p-5 is about 1.875 * 2^-135, exponent
            // -134. That is below -125, so it underflows in single precision, but not in double or
            // extended.
            unfl = mpfr_get_exp(unbounded) < emin_normal;
        }
        set_fp(0, a);
        set_fp(1, b);
        fpu_set_fpcr(fpcr);
        // The comparison at the end covers the whole register, so accrued bits from an earlier run
        // have to be cleared here.
        fpu_set_fpsr(0);
        exec({0xF200, cmd});
        // Both instruction words were consumed and no handler was entered.
        EXPECT_EQ(regs.pc, CODE + 4);
        // mpfr_equal_p takes +0 and -0 as equal, so the sign is compared on its own.
        EXPECT_TRUE(mpfr_equal_p(fp(0), out) && mpfr_signbit(fp(0)) == mpfr_signbit(out))
            << mpfr_get_d(fp(0), MPFR_RNDN) << " expected " << mpfr_get_d(out, MPFR_RNDN);
        // Other exception bits are expected to be clear, since no operand pair yields an invalid
        // operation or a division by zero.
        const uint32_t exc = (inexact ? FPSR_INEX2 : 0) | (ovfl ? FPSR_OVFL : 0) | (unfl ? FPSR_UNFL : 0);
        // The accrued bits are not a plain copy of the exception byte: an overflow also sets the
        // accrued inexact bit, and underflow accrues only when the result was inexact as well.
        const uint32_t acc = (exc & (FPSR_INEX2 | FPSR_OVFL) ? FPSR_ACCR_INEX : 0) |
                             (ovfl ? FPSR_ACCR_OVFL : 0) | (unfl && inexact ? FPSR_ACCR_UNFL : 0);
        EXPECT_EQ(fpu_get_fpsr(), cc_of(out) | exc | acc);
    }
};

// Five operations, five operand pairs, four modes and five forms (three FPCR precisions, then the
// single and double opcodes) make 500 checks.
TEST_F(FpuArithTest, RoundingModesAndPrecisions) {
    static const int precisions[][2] = {{0x00, 64}, {0x80, 53}, {0x40, 24}};
    for (const RoundCase &c : round_ops)
        for (const auto &p : operand_pairs)
            for (uint32_t mode = 0; mode < 4; mode++) {
                for (const auto &pr : precisions) {
                    // The precision sits in bits 6-7 and the mode in bits 4-5, so the two combine
                    // without overlap: 0x80 with mode 3 gives 0xB0, double precision rounding up.
                    const uint32_t fpcr = pr[0] | (mode << 4);
                    SCOPED_TRACE(std::string(c.name) + " " + p[0] + ", " + p[1] + " fpcr " +
                                 std::to_string(fpcr));
                    check_rounding(c, p[0], p[1], fpcr, pr[1], c.cmd);
                }
                // The 68040 single and double forms (command | 0x40, | 0x44; FSSQRT 0x41, FDSQRT 0x45)
                // ignore the FPCR precision.
                const uint16_t s = c.cmd == 0x0404 ? 0x0441 : (uint16_t)(c.cmd | 0x40);
                // Bit 2 turns each single form into its double form: 0x0462 becomes 0x0466 and
                // 0x0441 becomes 0x0445.
                const uint16_t d = (uint16_t)(s | 0x04);
                SCOPED_TRACE(std::string(c.name) + " single/double form " + p[0] + ", " + p[1]);
                // The FPCR asks for double here and for single in the next check, the opposite of
                // what the opcode says, so an operation that obeyed the FPCR would give the wrong
                // width.
                check_rounding(c, p[0], p[1], 0x80 | (mode << 4), 24, s);
                check_rounding(c, p[0], p[1], 0x40 | (mode << 4), 53, d);
            }
}

// The exception byte is compared exactly, so a row states the bits that must stay clear as well as
// those that must be set. The default fpcr of 0 means extended precision, rounding to nearest.
struct SpecialCase {
    const char *name;
    uint16_t cmd;
    // Rows with one operand load FP0 with a value that differs from the expected result, so an
    // instruction that writes nothing is noticed.
    const char *fp0, *fp1;
    const char *result; // FP0 afterwards, "@NaN@" for any NaN
    uint32_t exc;       // exception byte
    uint32_t fpcr = 0;
};

TEST_F(FpuArithTest, SpecialOperandsAndExceptionBits) {
    // FSCALE truncates its scale: 2.7 counts as 2, and 1.5 * 4 is 6. FSGLMUL limits the precision
    // but not the exponent, so 2^200 survives although it is far above the single range. An
    // overflow rounded toward zero stops at the largest finite number instead of infinity.
    // Infinity divided by zero is an exact infinity and raises no DZ.
    const SpecialCase cases[] = {
        {"FDIV 1/+0", 0x0420, "1", "0", "@Inf@", FPSR_DZ},
        {"FDIV -1/+0", 0x0420, "-1", "0", "-@Inf@", FPSR_DZ},
        {"FDIV 0/0", 0x0420, "0", "0", "@NaN@", FPSR_OPERR},
        {"FDIV inf/0", 0x0420, "@Inf@", "0", "@Inf@", 0},
        {"FDIV inf/inf", 0x0420, "@Inf@", "-@Inf@", "@NaN@", FPSR_OPERR},
        {"FADD inf+-inf", 0x0422, "@Inf@", "-@Inf@", "@NaN@", FPSR_OPERR},
        {"FADD inf+inf", 0x0422, "@Inf@", "@Inf@", "@Inf@", 0},
        {"FSUB inf-inf", 0x0428, "@Inf@", "@Inf@", "@NaN@", FPSR_OPERR},
        {"FMUL 0*inf", 0x0423, "0", "@Inf@", "@NaN@", FPSR_OPERR},
        {"FMUL inf*-0", 0x0423, "@Inf@", "-0", "@NaN@", FPSR_OPERR},
        {"FSQRT -0", 0x0404, "5", "-0", "-0", 0},
        {"FSQRT -1", 0x0404, "5", "-1", "@NaN@", FPSR_OPERR},
        {"FSQRT -inf", 0x0404, "5", "-@Inf@", "@NaN@", FPSR_OPERR},
        {"FLOGN 0", 0x0414, "5", "0", "-@Inf@", FPSR_DZ},
        {"FLOGN -1", 0x0414, "5", "-1", "@NaN@", FPSR_OPERR},
        {"FLOG10 -0", 0x0415, "5", "-0", "-@Inf@", FPSR_DZ},
        {"FLOG2 8", 0x0416, "5", "8", "3", 0},
        {"FLOGNP1 -1", 0x0406, "5", "-1", "-@Inf@", FPSR_DZ},
        {"FLOGNP1 -2", 0x0406, "5", "-2", "@NaN@", FPSR_OPERR},
        {"FASIN 2", 0x040C, "5", "2", "@NaN@", FPSR_OPERR},
        {"FACOS -1.5", 0x041C, "5", "-1.5", "@NaN@", FPSR_OPERR},
        {"FATANH 2", 0x040D, "5", "2", "@NaN@", FPSR_OPERR},
        {"FSIN inf", 0x040E, "5", "@Inf@", "@NaN@", FPSR_OPERR},
        {"FCOS -inf", 0x041D, "5", "-@Inf@", "@NaN@", FPSR_OPERR},
        {"FTAN inf", 0x040F, "5", "@Inf@", "@NaN@", FPSR_OPERR},
        {"FGETEXP inf", 0x041E, "5", "@Inf@", "@NaN@", FPSR_OPERR},
        {"FGETEXP -0", 0x041E, "5", "-0", "-0", 0},
        {"FGETEXP 1024.5", 0x041E, "5", "1024.5", "10", 0},
        {"FGETEXP 2^-16446", 0x041E, "5", "0x1p-16446", "-16446", 0},
        {"FGETMAN -1024.5", 0x041F, "5", "-1024.5", "-1.00048828125", 0},
        {"FGETMAN inf", 0x041F, "5", "-@Inf@", "@NaN@", FPSR_OPERR},
        {"FINT 2.5 nearest", 0x0401, "5", "2.5", "2", FPSR_INEX2},
        {"FINT 2.5 up", 0x0401, "5", "2.5", "3", FPSR_INEX2, 0x30},
        {"FINT -2.5 down", 0x0401, "5", "-2.5", "-3", FPSR_INEX2, 0x20},
        {"FINTRZ -2.7 up", 0x0403, "5", "-2.7", "-2", FPSR_INEX2, 0x30},
        {"FNEG 0", 0x041A, "5", "0", "-0", 0},
        {"FABS -inf", 0x0418, "5", "-@Inf@", "@Inf@", 0},
        {"FSCALE 1.5 by 2.7", 0x0426, "1.5", "2.7", "6", 0},
        {"FSCALE 1 by -3", 0x0426, "1", "-3", "0.125", 0},
        {"FSCALE by inf", 0x0426, "1", "@Inf@", "@NaN@", FPSR_OPERR},
        {"FSCALE overflow", 0x0426, "1", "20000", "@Inf@", FPSR_OVFL | FPSR_INEX2},
        {"FSCALE huge negative", 0x0426, "-1", "-1e30", "-0", FPSR_UNFL | FPSR_INEX2},
        {"FSCALE of zero by huge", 0x0426, "0", "1e30", "0", 0},
        {"FMUL extended overflow", 0x0423, "0x1p16000", "0x1p1000", "@Inf@", FPSR_OVFL | FPSR_INEX2},
        {"FMUL extended overflow toward zero", 0x0423, "0x1p16000", "0x1p1000", "0x1.fffffffffffffffep16383",
         FPSR_OVFL | FPSR_INEX2, 0x10},
        {"FSGLMUL keeps the extended range", 0x0427, "0x1p100", "0x1p100", "0x1p200", 0},
        {"FSGLDIV rounds to 24 bits", 0x0424, "1", "3", "0x1.555556p-2", FPSR_INEX2},
        {"FADD NaN passes", 0x0422, "@NaN@", "1", "@NaN@", 0},
        {"FSQRT single rounding", 0x0441, "0", "2", "0x1.6a09e6p0", FPSR_INEX2},
        // Rounded once: going through 64 bits first would leave a tie at 53 bits and give 1.
        {"FDADD rounds once", 0x0466, "1", "0x1.0000002p-53", "0x1.0000000000001p0", FPSR_INEX2},
        {"FADD at double precision rounds once", 0x0422, "1", "0x1.0000002p-53", "0x1.0000000000001p0",
         FPSR_INEX2, 0x80},
    };
    for (const SpecialCase &c : cases) {
        SCOPED_TRACE(c.name);
        set_fp(0, c.fp0);
        set_fp(1, c.fp1);
        fpu_set_fpcr(c.fpcr);
        fpu_set_fpsr(0);
        exec({0xF200, c.cmd});
        // The expected strings are all exactly representable in 64 bits, so parsing them adds no
        // rounding of its own.
        Ref want(c.result, 64);
        // A NaN compares unequal to everything, itself included, and needs its own branch.
        if (mpfr_nan_p(want))
            EXPECT_TRUE(mpfr_nan_p(fp(0)));
        else {
            EXPECT_TRUE(mpfr_equal_p(fp(0), want)) << mpfr_get_d(fp(0), MPFR_RNDN);
            EXPECT_EQ(mpfr_signbit(fp(0)) != 0, mpfr_signbit(want) != 0);
        }
        EXPECT_EQ(fpu.fpsr_exception, c.exc);
        // For a NaN only the NAN bit is required, because N follows the sign of the NaN and these
        // rows do not state one; the next test checks that sign.
        if (!mpfr_nan_p(want))
            EXPECT_EQ(fpu.fpsr_cc, cc_of(want));
        else
            EXPECT_TRUE(fpu.fpsr_cc & FPSR_CC_NAN);
    }
}

// A NaN result has a definite sign whatever FP0 held before: an operand's NaN passes its sign on (FP0's
// first for the dyadic operations) and an invalid operation gives the positive default NaN.
TEST_F(FpuArithTest, NanResultsDoNotTakeTheStaleDestinationSign) {
    // In the rows where an invalid operation makes the NaN, FP0 starts out negative and the
    // expected sign is positive, so a sign left in the register shows up.
    const struct {
        const char *name;
        uint16_t cmd;
        const char *fp0, *fp1;
        bool negative;
    } cases[] = {
        {"FSQRT -1 over a negative FP0", 0x0404, "-5", "-1", false},
        {"FLOGN -1 over a negative FP0", 0x0414, "-5", "-1", false},
        {"FINT of -NaN over a positive FP0", 0x0401, "5", "-@NaN@", true},
        {"FDIV -0/0", 0x0420, "-0", "0", false},
        {"FMUL -inf*0", 0x0423, "-@Inf@", "0", false},
        {"FADD -2 + -NaN", 0x0422, "-2", "-@NaN@", true},
        {"FADD 2 + -NaN", 0x0422, "2", "-@NaN@", true},
        {"FADD -NaN + NaN: FP0's NaN", 0x0422, "-@NaN@", "@NaN@", true},
        {"FADD NaN + -NaN: FP0's NaN", 0x0422, "@NaN@", "-@NaN@", false},
        {"FMOD -3 by NaN", 0x0421, "-3", "@NaN@", false},
        {"FMOD -3 by 0", 0x0421, "-3", "0", false},
        {"FSCALE -1 by inf", 0x0426, "-1", "@Inf@", false},
        {"FGETEXP -inf over a negative FP0", 0x041E, "-5", "-@Inf@", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Extended and single precision are both run, as the sign must survive the extra rounding
        // too. The operands are reloaded each time because the instruction overwrites FP0.
        for (uint32_t fpcr : {0x00u, 0x40u}) {
            set_fp(0, c.fp0);
            set_fp(1, c.fp1);
            fpu_set_fpcr(fpcr);
            exec({0xF200, c.cmd});
            ASSERT_TRUE(mpfr_nan_p(fp(0)));
            EXPECT_EQ(mpfr_signbit(fp(0)) != 0, c.negative);
            EXPECT_EQ(fpu.fpsr_cc, FPSR_CC_NAN | (c.negative ? FPSR_CC_N : 0));
        }
    }
    // FSINCOS of an infinity leaves two positive NaNs, whatever FP1 and FP2 held.
    set_fp(0, "-@Inf@");
    // Negative values in both destinations make a leftover sign visible in either result.
    set_fp(1, "-1");
    set_fp(2, "-2");
    // The low three bits of the opmode name the cosine register and the ordinary destination field
    // the sine register: 0x00B2 is source 0, sine in 1, cosine in 2.
    exec({0xF200, 0x00B2}); // FSINCOS FP0,FP2:FP1
    EXPECT_TRUE(mpfr_nan_p(fp(1)) && !mpfr_signbit(fp(1)));
    EXPECT_TRUE(mpfr_nan_p(fp(2)) && !mpfr_signbit(fp(2)));
    EXPECT_EQ(fpu.fpsr_cc, FPSR_CC_NAN);
    // The stored NaN converts by its own sign: FMOVE.L gives the positive limit.
    set_fp(0, "-5");
    set_fp(1, "-1");
    // The root of -1 replaces -5 with a positive NaN; a sign kept from -5 would turn the
    // conversion below toward the negative limit.
    exec({0xF200, 0x0404}); // FSQRT FP1,FP0
    exec({0xF200, 0x6000}); // FMOVE.L FP0,D0
    EXPECT_EQ(regs.d[0], 0x7FFFFFFFu);
}

TEST_F(FpuArithTest, AccruedBitsGatherAndFpiarFollowsEnables) {
    set_fp(0, "0");
    set_fp(1, "0");
    fpu_set_fpsr(0);
    fpu_set_fpcr(0x2000); // OPERR enabled
    // A marker value, so that the instruction's write to the register can be told from its old
    // content.
    fpu.fpiar = 0x12345678;
    exec({0xF200, 0x0420}); // FDIV 0/0
    EXPECT_EQ(fpu.fpiar, CODE);
    EXPECT_EQ(at_vector(), -1); // no exception is taken
    EXPECT_EQ(regs.pc, CODE + 4);
    // The FPSR is deliberately not cleared between the two divisions: the exception byte describes
    // the latest instruction only, while the accrued IOP bit from 0/0 must still be there after
    // 1/3.
    set_fp(0, "1");
    set_fp(1, "3");
    exec({0xF200, 0x0420}); // FDIV 1/3: INEX2 only, not enabled
    EXPECT_EQ(fpu.fpsr_exception, FPSR_INEX2);
    EXPECT_EQ(fpu.fpsr_accrued, FPSR_ACCR_IOP | FPSR_ACCR_INEX);
    EXPECT_EQ(fpu.fpiar, CODE);
    // This enables INEX2. FP0 now holds the rounded 1/3, and dividing it by 3 again is inexact.
    fpu_set_fpcr(0x0200);
    // The instruction is placed and stepped by hand, since exec runs its words at CODE and the
    // address register should now show another place.
    load_words(0x2000, {0xF200, 0x0420});
    regs.pc = 0x2000;
    step();
    EXPECT_EQ(fpu.fpiar, 0x2000u);
}

using Op1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
// Gives the power function the same signature as mpfr_sin and the others, with the base fixed, so
// that it fits the table of one-operand functions.
int two_to(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) {
    return mpfr_ui_pow(r, 2, x, m);
}
// The same adapter for base 10; FTENTOX of 2.5 is 10^2.5, about 316.23.
int ten_to(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) {
    return mpfr_ui_pow(r, 10, x, m);
}

TEST_F(FpuArithTest, TranscendentalSpotValues) {
    struct Case {
        const char *name;
        uint16_t cmd;
        const char *x;
        Op1 f;
    } const cases[] = {
        {"FSIN 1", 0x040E, "1", mpfr_sin},       {"FCOS 1", 0x041D, "1", mpfr_cos},
        {"FTAN 0.5", 0x040F, "0.5", mpfr_tan},   {"FATAN 1", 0x040A, "1", mpfr_atan},
        {"FASIN 0.5", 0x040C, "0.5", mpfr_asin}, {"FACOS -0.5", 0x041C, "-0.5", mpfr_acos},
        {"FSINH 1", 0x0402, "1", mpfr_sinh},     {"FCOSH 1", 0x0419, "1", mpfr_cosh},
        {"FTANH 0.5", 0x0409, "0.5", mpfr_tanh}, {"FATANH 0.5", 0x040D, "0.5", mpfr_atanh},
        {"FETOX 1", 0x0410, "1", mpfr_exp},      {"FETOXM1 2^-40", 0x0408, "0x1p-40", mpfr_expm1},
        {"FTWOTOX 0.5", 0x0411, "0.5", two_to},  {"FTENTOX 2.5", 0x0412, "2.5", ten_to},
        {"FLOGN 10", 0x0414, "10", mpfr_log},    {"FLOG10 2", 0x0415, "2", mpfr_log10},
        {"FLOG2 3", 0x0416, "3", mpfr_log2},     {"FLOGNP1 2^-20", 0x0406, "0x1p-20", mpfr_log1p},
        {"FSIN 1e10", 0x040E, "1e10", mpfr_sin},
    };
    // Rounding down is run besides nearest because a result that is merely close can pass one mode
    // and miss the last bit in the other.
    for (const Case &c : cases)
        for (uint32_t mode : {0x00u, 0x20u}) {
            SCOPED_TRACE(std::string(c.name) + (mode ? " down" : " nearest"));
            Ref exact, want(64);
            {
                RefScope scope;
                Ref x(c.x, 64);
                // The function is evaluated to nearest at high precision in both passes; only
                // round_ref applies the mode being tested.
                c.f(exact, x, MPFR_RNDN);
            }
            round_ref(want, exact, 64, mode_of(mode));
            set_fp(1, c.x);
            fpu_set_fpcr(mode);
            exec({0xF200, c.cmd});
            EXPECT_TRUE(mpfr_equal_p(fp(0), want));
            // None of these results is exact, and the equality also rules out a stray underflow,
            // overflow or operand error.
            EXPECT_EQ(fpu.fpsr_exception, FPSR_INEX2);
        }
}

TEST_F(FpuArithTest, ModuloAndRemainderQuotients) {
    // Low seven bits of trunc(2^e / 3).
    auto q_pow2_by_3 = [](unsigned long e) {
        // The quotient is computed with whole integers because 2^16001 / 3 has thousands of bits
        // and only its low end matters. For e = 200 the quotient is the bit pattern 0101...01,
        // whose low seven bits are 0x55; for e = 16001 it is that kind of pattern shifted by one,
        // giving 0x2A.
        mpz_t n;
        mpz_init(n);
        mpz_ui_pow_ui(n, 2, e);
        mpz_tdiv_q_ui(n, n, 3);
        const uint32_t q = (uint32_t)mpz_fdiv_ui(n, 128);
        mpz_clear(n);
        return q;
    };
    struct Case {
        const char *name;
        uint16_t cmd;
        const char *x, *y, *result;
        // Bit 7 is the sign of the quotient and bits 0-6 are the low bits of its magnitude. FMOD
        // truncates: -7 / 2 gives 3 with the sign, 0x83. FREM rounds to nearest, ties to even: 7 /
        // 2 = 3.5 becomes 4 and leaves 7 - 8 = -1, while 5 / 2 = 2.5 becomes 2 and leaves 1.
        uint32_t quotient, exc;
    } const cases[] = {
        {"FMOD 7,2", 0x0421, "7", "2", "1", 3, 0},
        {"FMOD -7,2", 0x0421, "-7", "2", "-1", 0x83, 0},
        {"FMOD 7,-2", 0x0421, "7", "-2", "1", 0x83, 0},
        {"FMOD 7,inf", 0x0421, "7", "@Inf@", "7", 0, 0},
        {"FMOD 2^200,3", 0x0421, "0x1p200", "3", "1", q_pow2_by_3(200), 0},
        {"FMOD 0.75,0.5", 0x0421, "0.75", "0.5", "0.25", 1, 0},
        {"FMOD 1,1.5*2^-16000", 0x0421, "1", "0x1.8p-16000", "0x1p-16000", q_pow2_by_3(16001), 0},
        {"FMOD -6,3", 0x0421, "-6", "3", "-0", 0x82, 0},
        {"FMOD 5,0", 0x0421, "5", "0", "@NaN@", 0x7F, FPSR_OPERR},
        {"FMOD inf,2", 0x0421, "@Inf@", "2", "@NaN@", 0x7F, FPSR_OPERR},
        {"FREM 7,2", 0x0425, "7", "2", "-1", 4, 0},
        {"FREM -7,2", 0x0425, "-7", "2", "1", 0x84, 0},
        {"FREM 5,2", 0x0425, "5", "2", "1", 2, 0},
        {"FREM 5,0", 0x0425, "5", "0", "@NaN@", 0, FPSR_OPERR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_fp(0, c.x);
        set_fp(1, c.y);
        fpu_set_fpcr(0);
        // The old quotient tells two outcomes apart: a refused FMOD is expected to leave 0x7F in
        // place, a refused FREM to clear it, and FMOD by infinity to write a real 0.
        fpu_set_fpsr(0x007F0000); // a quotient left over from before
        exec({0xF200, c.cmd});
        Ref want(c.result, 64);
        if (mpfr_nan_p(want))
            EXPECT_TRUE(mpfr_nan_p(fp(0)));
        else {
            EXPECT_TRUE(mpfr_equal_p(fp(0), want)) << mpfr_get_d(fp(0), MPFR_RNDN);
            // A zero remainder keeps the sign of the dividend, as in -6 mod 3 = -0, which the
            // equality above cannot see.
            EXPECT_EQ(mpfr_signbit(fp(0)) != 0, mpfr_signbit(want) != 0);
        }
        EXPECT_EQ(fpu.fpsr_quotient >> 16, c.quotient);
        EXPECT_EQ(fpu.fpsr_exception, c.exc);
    }
}

// Offsets 0x01 and 0x40 expect zero just as 0x0F does.
TEST_F(FpuArithTest, ConstantRom) {
    struct Case {
        int offset;
        std::function<void(mpfr_ptr)> value;
    } const cases[] = {
        {0x00, [](mpfr_ptr r) { mpfr_const_pi(r, MPFR_RNDN); }},
        {0x0B,
         [](mpfr_ptr r) {
             mpfr_set_ui(r, 2, MPFR_RNDN);
             mpfr_log10(r, r, MPFR_RNDN);
         }},
        {0x0C,
         [](mpfr_ptr r) {
             mpfr_set_ui(r, 1, MPFR_RNDN);
             mpfr_exp(r, r, MPFR_RNDN);
         }},
        {0x0D,
         [](mpfr_ptr r) {
             mpfr_const_log2(r, MPFR_RNDN);
             // log2(e) is 1 / ln 2. The logarithm and the division each round at 512 bits, far
             // below the last of the 64 bits compared.
             mpfr_ui_div(r, 1, r, MPFR_RNDN);
         }},
        {0x0E,
         [](mpfr_ptr r) {
             mpfr_set_ui(r, 10, MPFR_RNDN);
             mpfr_log(r, r, MPFR_RNDN);
             mpfr_ui_div(r, 1, r, MPFR_RNDN);
         }},
        {0x0F, [](mpfr_ptr r) { mpfr_set_zero(r, 1); }},
        {0x01, [](mpfr_ptr r) { mpfr_set_zero(r, 1); }},
        {0x30, [](mpfr_ptr r) { mpfr_const_log2(r, MPFR_RNDN); }},
        {0x31,
         [](mpfr_ptr r) {
             mpfr_set_ui(r, 10, MPFR_RNDN);
             mpfr_log(r, r, MPFR_RNDN);
         }},
        {0x32, [](mpfr_ptr r) { mpfr_set_ui(r, 1, MPFR_RNDN); }},
        {0x33, [](mpfr_ptr r) { mpfr_set_ui(r, 10, MPFR_RNDN); }},
        {0x38, [](mpfr_ptr r) { mpfr_ui_pow_ui(r, 10, 32, MPFR_RNDN); }},
        {0x3C, [](mpfr_ptr r) { mpfr_ui_pow_ui(r, 10, 512, MPFR_RNDN); }},
        {0x3F, [](mpfr_ptr r) { mpfr_ui_pow_ui(r, 10, 4096, MPFR_RNDN); }},
        {0x40, [](mpfr_ptr r) { mpfr_set_zero(r, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        // The working value gets 512 bits because the large powers of ten are not exact even
        // there: 10^4096 contains 5^4096, which needs over 9500 bits.
        Ref exact(512), want(64);
        {
            RefScope scope;
            c.value(exact);
        }
        round_ref(want, exact, 64, MPFR_RNDN);
        fpu_set_fpcr(0);
        // The destination field is set to 3, so the constant has to arrive in FP3; the offset
        // occupies the low seven bits.
        exec({0xF200, (uint16_t)(0x5C00 | (3 << 7) | c.offset)}); // FMOVECR #offset,FP3
        EXPECT_TRUE(mpfr_equal_p(fp(3), want));
        EXPECT_FALSE(mpfr_signbit(fp(3)));
    }
    // Single precision rounds the constant and reports it.
    fpu_set_fpcr(0x40);
    exec({0xF200, 0x5C00}); // FMOVECR #0,FP0
    // The cast to float rounds pi to 24 bits, the precision selected by FPCR 0x40.
    EXPECT_EQ(mpfr_get_d(fp(0), MPFR_RNDN), (double)(float)3.14159265358979323846);
    EXPECT_EQ(fpu.fpsr_exception, FPSR_INEX2);
    fpu_set_fpcr(0);
    exec({0xF200, 0x5C32}); // FMOVECR #0x32 (1.0): exact
    EXPECT_EQ(fpu.fpsr_exception, 0u);
}

TEST_F(FpuArithTest, SineAndCosineTogether) {
    // The test sets no FPCR itself, so these references, rounded to nearest at 64 bits, count on
    // the mode the fixture starts with.
    Ref s_exact, c_exact, s(64), c(64);
    {
        RefScope scope;
        Ref x("-0.75");
        mpfr_sin(s_exact, x, MPFR_RNDN);
        mpfr_cos(c_exact, x, MPFR_RNDN);
    }
    round_ref(s, s_exact, 64, MPFR_RNDN);
    round_ref(c, c_exact, 64, MPFR_RNDN);
    set_fp(0, "-0.75");
    set_fp(2, "7");
    exec({0xF200, 0x00B2}); // FSINCOS FP0,FP2:FP1
    EXPECT_TRUE(mpfr_equal_p(fp(1), s));
    EXPECT_TRUE(mpfr_equal_p(fp(2), c));
    // For -0.75 the sine is negative and the cosine positive, so N shows which of the two sets the
    // condition codes.
    EXPECT_EQ(fpu.fpsr_cc, FPSR_CC_N); // from the sine
    // With one register named for both results the sine must be what remains, so it has to be
    // written after the cosine.
    set_fp(1, "7");
    exec({0xF200, 0x00B1}); // FSINCOS FP0,FP1:FP1 keeps the sine
    EXPECT_TRUE(mpfr_equal_p(fp(1), s));
    set_fp(0, "@Inf@");
    exec({0xF200, 0x00B2});
    EXPECT_TRUE(mpfr_nan_p(fp(1)) && mpfr_nan_p(fp(2)));
    EXPECT_EQ(fpu.fpsr_exception, FPSR_OPERR);
}

TEST_F(FpuArithTest, CompareAndTestConditionCodes) {
    struct Case {
        uint16_t cmd;
        const char *fp0, *fp1;
        // N does not simply mean "less". When the operands are equal zeros or equal infinities it
        // carries the sign of FP0, so -0 against 0 gives Z and N, but -2 against -2 gives Z alone.
        // FCMP reports a NaN without its sign, whereas FTST of -NaN sets N too.
        uint32_t cc;
    } const cases[] = {
        {0x0438, "1", "2", FPSR_CC_N}, // FCMP FP1,FP0: FP0 < FP1
        {0x0438, "2", "1", 0},
        {0x0438, "2", "2", FPSR_CC_Z},
        {0x0438, "-0", "0", FPSR_CC_Z | FPSR_CC_N},
        {0x0438, "0", "-0", FPSR_CC_Z},
        {0x0438, "-@Inf@", "-@Inf@", FPSR_CC_Z | FPSR_CC_N},
        {0x0438, "-2", "-2", FPSR_CC_Z},
        {0x0438, "@NaN@", "1", FPSR_CC_NAN},
        {0x0438, "1", "-@NaN@", FPSR_CC_NAN},
        {0x043A, "5", "-@Inf@", FPSR_CC_N | FPSR_CC_I}, // FTST FP1
        {0x043A, "5", "-0", FPSR_CC_N | FPSR_CC_Z},
        {0x043A, "5", "-@NaN@", FPSR_CC_N | FPSR_CC_NAN},
        {0x043A, "5", "3", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fp0) + " " + c.fp1);
        set_fp(0, c.fp0);
        set_fp(1, c.fp1);
        exec({0xF200, c.cmd});
        EXPECT_EQ(fpu.fpsr_cc, c.cc);
        // Comparing or testing a NaN is not an operand error here.
        EXPECT_EQ(fpu.fpsr_exception, 0u);
    }
    set_fp(0, "1");
    exec({0xF200, 0x0438}); // FCMP leaves the destination alone
    EXPECT_EQ(mpfr_cmp_ui(fp(0), 1), 0);
}

// An operation that writes its destination before it has finished reading the source would pass
// the earlier two-register tests and fail here.
TEST_F(FpuArithTest, SourceMayBeTheDestination) {
    struct Case {
        uint16_t cmd;
        int reg;
        // FGETMAN splits -48 into -1.5 * 2^5, and FSCALE of 2 by itself is 2 * 2^2 = 8. In the
        // FSMUL row the operand is 1 + 2^-24; its square, 1 + 2^-23 + 2^-48, rounds to 1 + 2^-23.
        // Rounding the operand to single first would give 1, and so would the product.
        const char *before, *after;
        uint32_t cc;
    } const cases[] = {
        {0x0022, 0, "1.5", "3", 0},                     // FADD FP0,FP0
        {0x001F, 0, "-48", "-1.5", FPSR_CC_N},          // FGETMAN FP0,FP0
        {0x0026, 0, "2", "8", 0},                       // FSCALE FP0,FP0
        {0x04A1, 1, "-5", "-0", FPSR_CC_N | FPSR_CC_Z}, // FMOD FP1,FP1
        {0x0963, 2, "0x1.000001p0", "0x1.000002p0", 0}, // FSMUL FP2,FP2: single rounding
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        set_fp(c.reg, c.before);
        exec({0xF200, c.cmd});
        Ref want(c.after, 64);
        EXPECT_TRUE(mpfr_equal_p(fp(c.reg), want)) << mpfr_get_d(fp(c.reg), MPFR_RNDN);
        EXPECT_EQ(fpu.fpsr_cc, c.cc);
    }
    // FSINCOS FP0,FP0:FP1 and FP0,FP1:FP0: the source is read before either result is written.
    Ref s_exact, c_exact, sn(64), cs(64);
    {
        RefScope scope;
        Ref x("0.5");
        mpfr_sin(s_exact, x, MPFR_RNDN);
        mpfr_cos(c_exact, x, MPFR_RNDN);
    }
    round_ref(sn, s_exact, 64, MPFR_RNDN);
    round_ref(cs, c_exact, 64, MPFR_RNDN);
    set_fp(0, "0.5");
    exec({0xF200, 0x00B0}); // cosine in FP0, sine in FP1
    EXPECT_TRUE(mpfr_equal_p(fp(0), cs));
    EXPECT_TRUE(mpfr_equal_p(fp(1), sn));
    // The previous instruction left the cosine in FP0, so the operand has to be loaded again.
    set_fp(0, "0.5");
    exec({0xF200, 0x0031}); // cosine in FP1, sine in FP0
    EXPECT_TRUE(mpfr_equal_p(fp(0), sn));
    EXPECT_TRUE(mpfr_equal_p(fp(1), cs));
}

// A refusal must happen before any side effect: the address register, the FP register and memory
// are all compared with their state before the instruction.
TEST_F(FpuArithTest, RefusedEncodingsRaiseLineF) {
    struct Case {
        const char *name;
        std::vector<uint16_t> words;
        bool m68881; // run with the FPU out of 68040 mode
    } const cases[] = {
        {"opmode 0x05", {0xF200, 0x0405}, false},
        {"opmode 0x39", {0xF200, 0x0439}, false},
        {"opmode 0x7F", {0xF200, 0x047F}, false},
        {"opmode 0x41 on a 68881", {0xF200, 0x0441}, true},
        {"class 001", {0xF200, 0x2400}, false},
        {"FADD.L A0,FP0", {0xF208, 0x4022}, false},
        {"FADD.X D0,FP0", {0xF200, 0x4822}, false},
        {"FMOVE.L FP0,(d16,PC) (hand-encoded)", {0xF23A, 0x6000, 0x0100}, false},
        {"FMOVE.X FP0,#imm (hand-encoded)", {0xF23C, 0x6800, 0, 0, 0, 0, 0, 0}, false},
        {"FMOVE.D FP0,D0 (hand-encoded)", {0xF200, 0x7400}, false},
        {"FMOVE.L FP0,A0 (hand-encoded)", {0xF208, 0x6000}, false},
        {"FMOVEM.X FP0-FP7,(A0)+ (hand-encoded)", {0xF218, 0xF0FF}, false},
        {"FMOVEM.X -(A0),FP0 (hand-encoded)", {0xF220, 0xD080}, false},
        {"FMOVEM.L #imm,FPCR/FPSR", {0xF23C, 0x9800, 0, 1, 0, 2}, false},
        {"FMOVE.L FPCR/FPSR,D0 (hand-encoded)", {0xF200, 0xB800}, false},
        {"FMOVE.L FPCR,A0 (hand-encoded)", {0xF208, 0xB000}, false},
        {"empty control list (hand-encoded)", {0xF210, 0x8000}, false},
        {"general op mode 7 reg 5", {0xF23D, 0x4022}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh machine, because the one before it has pushed an exception
        // frame and left the program counter in the handler.
        SetUp();
        fpu.is_68040 = !c.m68881;
        // A0 points into the middle of the memory range checked below, so a stray store after it,
        // or a predecrement access below it, falls inside.
        regs.a[0] = 0x3000;
        set_fp(0, "1");
        set_fp(1, "2");
        const uint32_t sp = regs.a[7];
        exec(c.words);
        // Vector 11 is the line-F emulator exception.
        EXPECT_EQ(at_vector(), 11);
        // The frame starts with the 16-bit status register, so the program counter lies two bytes
        // in.
        EXPECT_EQ(peek_l(regs.a[7] + 2), CODE); // stacked PC: the instruction
        // The frame is four words: status register, program counter and the format/vector word.
        EXPECT_EQ(regs.a[7], sp - 8);
        // The (A0)+ and -(A0) forms must be refused before the address is stepped.
        EXPECT_EQ(regs.a[0], 0x3000u);
        EXPECT_EQ(mpfr_cmp_ui(fp(0), 1), 0);
        for (uint32_t a = 0x2F00; a < 0x3100; a += 4)
            EXPECT_EQ(peek_l(a), 0u);
        // The mode flag is put back so that it does not carry over beyond this case.
        fpu.is_68040 = true;
    }
}

} // namespace
