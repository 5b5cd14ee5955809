// FPU results checked bit for bit: the instruction's words, the operands' extended or packed images and
// the FPCR go in; the result's extended image and the whole FPSR come out. Where the result is a
// number, the expected image is also worked out here from the exact value at high precision, rounded
// to the extended format (denormal below 2^-16383) independently of the FPU's own code.
#include <functional>

#include "fpu_fixture.h"

namespace {

constexpr uint32_t BUF = 0x3000;

// The exact result from FP0's old value and the source, both read at high precision.
using Exact = std::function<void(mpfr_ptr r, mpfr_srcptr fp0, mpfr_srcptr src)>;

struct ImageCase {
    const char *name;
    std::vector<uint16_t> words; // source (A0) = BUF, or FP1 for register forms
    Xbits fp0, src;
    uint32_t fpcr;
    Xbits result;
    uint32_t fpsr;
    Exact exact = nullptr; // nullptr: the image alone (NaNs, infinities)
    int bits = 64;         // significand bits of the rounding
};

class FpuImageTest : public FpuTest {
  protected:
    // The extended image of an exact value rounded to `bits` significant bits in `rnd`, or onto the
    // denormal grid (multiples of 2^-16446) when its magnitude is below 2^-16383.
    static Xbits reference_image(mpfr_ptr exact, int bits, mpfr_rnd_t rnd) {
        RefScope scope;
        Ref out(bits), lim(16);
        mpfr_set_ui_2exp(lim, 1, -16383, MPFR_RNDN);
        if (mpfr_regular_p(exact) && mpfr_cmpabs(exact, lim) < 0) {
            Ref scaled(1024);
            mpfr_mul_2si(scaled, exact, 16446, MPFR_RNDN);
            mpfr_rint(scaled, scaled, rnd);
            mpfr_mul_2si(scaled, scaled, -16446, MPFR_RNDN);
            mpfr_set(out, scaled, MPFR_RNDN); // at most 63 bits: exact
        } else {
            mpfr_set(out, exact, rnd);
        }
        return xbits(out);
    }
    static void read_image(mpfr_ptr v, const Xbits &x) {
        RefScope scope;
        const uint64_t m = ((uint64_t)x.w1 << 32) | x.w2;
        mpfr_set_uj_2exp(v, m, (intmax_t)((x.w0 >> 16) & 0x7FFF) - 16446, MPFR_RNDN);
        mpfr_setsign(v, v, x.w0 >> 31, MPFR_RNDN);
    }
    void run(const ImageCase &c) {
        SetUp();
        poke_x(BUF, c.src);
        regs.a[0] = BUF;
        set_from_image(0, c.fp0);
        set_from_image(1, c.src);
        fpu_set_fpcr(c.fpcr);
        fpu_set_fpsr(0);
        exec(c.words);
        EXPECT_EQ(fp_bits(0), c.result);
        EXPECT_EQ(fpu_get_fpsr(), c.fpsr) << std::hex << fpu_get_fpsr();
        if (c.exact) {
            Ref a, b, r(1024);
            read_image(a, c.fp0);
            if ((c.words[1] & 0x4000) && ((c.words[1] >> 10) & 7) == 3) {
                // packed decimal source: its decimal value, from the digits of the test's own text
                mpfr_set_str(b, c.name + std::string(c.name).find('=') + 1, 10, MPFR_RNDN);
            } else
                read_image(b, c.src);
            {
                RefScope scope;
                c.exact(r, a, b);
            }
            EXPECT_EQ(reference_image(r, c.bits, mode_of(c.fpcr)), c.result) << "reference";
        }
    }
    void set_from_image(int n, const Xbits &x) {
        // Straight into the register, as FMOVEM.X loads it.
        poke_x(BUF + 0x100, x);
        regs.a[2] = BUF + 0x100;
        exec({0xF212, (uint16_t)(0xD000 | (0x80 >> n))}); // FMOVEM.X (A2),FPn
    }
};

void copy(mpfr_ptr r, mpfr_srcptr, mpfr_srcptr s) {
    mpfr_set(r, s, MPFR_RNDN);
}
void quotient(mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) {
    mpfr_div(r, a, b, MPFR_RNDN);
}
void product(mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b) {
    mpfr_mul(r, a, b, MPFR_RNDN);
}
void scale_by_minus_two(mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr) {
    mpfr_mul_2si(r, a, -2, MPFR_RNDN);
}
void truncated(mpfr_ptr r, mpfr_srcptr, mpfr_srcptr s) {
    mpfr_trunc(r, s);
}
// 0.1 rounded to the 64 bits of the register first, as the FPU converts a decimal source.
void tenth_then_single(mpfr_ptr r, mpfr_srcptr, mpfr_srcptr s) {
    Ref x(64);
    mpfr_set(x, s, MPFR_RNDN);
    mpfr_set(r, x, MPFR_RNDN);
}
void one_plus_tenth(mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr s) {
    Ref x(64);
    mpfr_set(x, s, MPFR_RNDN);
    mpfr_add(r, a, x, MPFR_RNDN);
}

const Xbits ZERO{0, 0, 0}, ONE{0x3FFF0000, 0x80000000, 0}, TWO{0x40000000, 0x80000000, 0};
const Xbits HALF{0x3FFE0000, 0x80000000, 0}, THREE{0x40000000, 0xC0000000, 0};
const Xbits NAN_POS{0x7FFF0000, 0xFFFFFFFF, 0xFFFFFFFF}, NAN_NEG{0xFFFF0000, 0xFFFFFFFF, 0xFFFFFFFF};
const Xbits P2_100{0x40630000, 0x80000000, 0}, P2_M100{0x3F9B0000, 0x80000000, 0};
const Xbits TENTH_P{0x40010001, 0, 0}; // packed 1.0E-1

TEST_F(FpuImageTest, ResultImagesAndStatus) {
    const ImageCase cases[] = {
        // Tiny extended results sit on the denormal grid; UNFL whenever tiny, AUNFL only when inexact.
        {"FMOVE.X smallest denormal", {0xF210, 0x4800}, ZERO, {0, 0, 1}, 0, {0, 0, 1}, 0x00000800, copy},
        {"FDIV 3*2^-16446 by 2", {0xF200, 0x0420}, {0, 0, 3}, TWO, 0, {0, 0, 2}, 0x00000A28, quotient},
        {"FDIV 3*2^-16446 by 2 toward zero",
         {0xF200, 0x0420},
         {0, 0, 3},
         TWO,
         0x10,
         {0, 0, 1},
         0x00000A28,
         quotient},
        {"FSCALE.W #-2",
         {0xF23C, 0x5026, 0xFFFE},
         {0, 0xFFFFFFFF, 0xFFFFFFFF},
         ZERO,
         0,
         {0, 0x40000000, 0},
         0x00000A28,
         scale_by_minus_two},
        {"FMUL 2^-16382 by 0.5 is exact and not tiny",
         {0xF200, 0x0423},
         {0x00010000, 0x80000000, 0},
         HALF,
         0,
         {0, 0x80000000, 0},
         0,
         product},
        // A rounded decimal source is INEX1; INEX2 is the instruction's own rounding.
        {"FMOVE.P =0.1", {0xF210, 0x4C00}, ZERO, TENTH_P, 0, {0x3FFB0000, 0xCCCCCCCC, 0xCCCCCCCD}, 0x108, copy},
        {"FSMOVE.P =0.1",
         {0xF210, 0x4C40},
         ZERO,
         TENTH_P,
         0,
         {0x3FFB0000, 0xCCCCCD00, 0},
         0x308,
         tenth_then_single,
         24},
        {"FADD.P =0.1", {0xF210, 0x4C22}, ONE, TENTH_P, 0, {0x3FFF0000, 0x8CCCCCCC, 0xCCCCCCCD}, 0x308,
         one_plus_tenth},
        {"FMOVE.P =1.5", {0xF210, 0x4C00}, ZERO, {0x00000001, 0x50000000, 0}, 0, {0x3FFF0000, 0xC0000000, 0},
         0, copy},
        // FSGLMUL and FSGLDIV: 24 significant bits, extended exponent range.
        {"FSGLMUL 2^-100 by 2^-100", {0xF200, 0x0427}, P2_M100, P2_M100, 0, {0x3F370000, 0x80000000, 0}, 0,
         product, 24},
        {"FSGLDIV 2^100 by 2^-100", {0xF200, 0x0424}, P2_100, P2_M100, 0, {0x40C70000, 0x80000000, 0}, 0,
         quotient, 24},
        {"FSGLDIV 1 by 3", {0xF200, 0x0424}, ONE, THREE, 0, {0x3FFD0000, 0xAAAAAB00, 0}, 0x208, quotient, 24},
        // The quotient byte's sign is the operands' even when the quotient is 0.
        {"FREM -0.25 by 1", {0xF200, 0x0425}, {0xBFFD0000, 0x80000000, 0}, ONE, 0,
         {0xBFFD0000, 0x80000000, 0}, 0x08800000},
        {"FREM 0.25 by -1", {0xF200, 0x0425}, {0x3FFD0000, 0x80000000, 0}, {0xBFFF0000, 0x80000000, 0}, 0,
         {0x3FFD0000, 0x80000000, 0}, 0x00800000},
        {"FMOD -1 by +inf", {0xF200, 0x0421}, {0xBFFF0000, 0x80000000, 0}, {0x7FFF0000, 0, 0}, 0,
         {0xBFFF0000, 0x80000000, 0}, 0x08800000},
        {"FMOD +0 by -3", {0xF200, 0x0421}, ZERO, {0xC0000000, 0xC0000000, 0}, 0, ZERO, 0x04800000},
        // FATANH has poles at +-1.
        {"FATANH +1", {0xF200, 0x040D}, ZERO, ONE, 0, {0x7FFF0000, 0, 0}, 0x02000410},
        {"FATANH -1", {0xF200, 0x040D}, ZERO, {0xBFFF0000, 0x80000000, 0}, 0, {0xFFFF0000, 0, 0}, 0x0A000410},
        // FINTRZ truncates, then rounds to the FPCR precision in the FPCR mode.
        {"FINTRZ 16777219 single nearest", {0xF200, 0x0403}, ZERO, {0x40170000, 0x80000180, 0}, 0x40,
         {0x40170000, 0x80000200, 0}, 0x208, truncated, 24},
        {"FINTRZ 16777219 single toward zero", {0xF200, 0x0403}, ZERO, {0x40170000, 0x80000180, 0}, 0x50,
         {0x40170000, 0x80000100, 0}, 0x208, truncated, 24},
        // Negation and magnitude act on a NaN's sign too.
        {"FNEG.X NaN", {0xF210, 0x481A}, ZERO, NAN_POS, 0, NAN_NEG, 0x09000000},
        {"FNEG.X -NaN", {0xF210, 0x481A}, ZERO, NAN_NEG, 0, NAN_POS, 0x01000000},
        {"FSNEG.X NaN", {0xF210, 0x485A}, ZERO, NAN_POS, 0, NAN_NEG, 0x09000000},
        {"FDNEG.X -NaN", {0xF210, 0x485E}, ZERO, NAN_NEG, 0, NAN_POS, 0x01000000},
        {"FABS.X -NaN", {0xF210, 0x4818}, ZERO, NAN_NEG, 0, NAN_POS, 0x01000000},
    };
    for (const ImageCase &c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// Whatever an instruction leaves in a register, FMOVEM.X stores and loads back unchanged: tiny results
// are rounded onto the denormal grid when they are made, in every rounding mode.
TEST_F(FpuImageTest, MultipleMoveRoundTripsEveryResult) {
    const Xbits values[] = {
        {0x00000000, 0x00000000, 0x00000005}, {0x80000000, 0x00000000, 0x00000007},
        {0x00000000, 0x7FFFFFFF, 0xFFFFFFFF}, {0x00000000, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x00010000, 0x80000000, 0x00000001}, {0x80200000, 0xDEADBEEF, 0x12345678},
        {0x00400000, 0xC0000000, 0x00000003}, {0x3FFF0000, 0x80000000, 0x00000000},
        {0xC00E0000, 0xABCDEF01, 0x23456789},
    };
    const struct {
        const char *name;
        uint16_t cmd;
        Xbits src;
        Exact exact;
    } ops[] = {
        {"FDIV by 3", 0x0420, THREE, quotient},
        {"FMUL by 1.3125 * 2^-33", 0x0423, {0x3FDE0000, 0xA8000000, 0}, product},
        {"FMUL by 2^-63 - 2^-127", 0x0423, {0x3FC00000, 0xFFFFFFFF, 0xFFFFFFFF}, product},
    };
    for (const auto &op : ops)
        for (const Xbits &v : values)
            for (uint32_t mode = 0; mode < 4; mode++) {
                SCOPED_TRACE(std::string(op.name) + " of " + ::testing::PrintToString(v) + " mode " +
                             std::to_string(mode));
                SetUp();
                set_from_image(0, v);
                set_from_image(1, op.src);
                fpu_set_fpcr(mode << 4);
                exec({0xF200, op.cmd});
                Ref a, b, r(1024);
                read_image(a, v);
                read_image(b, op.src);
                {
                    RefScope scope;
                    op.exact(r, a, b);
                }
                const Xbits want = reference_image(r, 64, mode_of(mode << 4));
                ASSERT_EQ(fp_bits(0), want);
                Ref before(64);
                mpfr_set(before, fp(0), MPFR_RNDN);
                regs.a[0] = BUF;
                exec({0xF210, 0xF080}); // FMOVEM.X FP0,(A0)
                EXPECT_EQ(mem_x(BUF), want);
                mpfr_set_ui(fp(0), 9, MPFR_RNDN);
                exec({0xF210, 0xD080}); // FMOVEM.X (A0),FP0
                EXPECT_TRUE(mpfr_equal_p(fp(0), before) && mpfr_signbit(fp(0)) == mpfr_signbit(before));
            }
}

} // namespace
