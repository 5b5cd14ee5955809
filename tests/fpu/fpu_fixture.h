// Shared helpers of the FPU tests: running FPU instructions from their words, setting and reading FP
// registers, reference values computed by MPFR at a wide exponent range, and the guest's bit layouts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/fpu.h"
#include "cpu/mmu.h"
#include "support/cpu_fixture.h"

// Reference arithmetic: MPFR numbers of high precision at MPFR's widest exponent range. The FPU's range
// and default precision come back when the scope ends; no FPU instruction may run inside it.
struct RefScope {
    RefScope() {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
    }
    ~RefScope() {
        mpfr_set_emin(-16445);
        mpfr_set_emax(16384);
        mpfr_set_default_prec(64);
    }
};

struct Ref {
    mpfr_t v;
    explicit Ref(mpfr_prec_t prec = 256) { mpfr_init2(v, prec); }
    Ref(const char *text, mpfr_prec_t prec = 256) {
        mpfr_init2(v, prec);
        mpfr_set_str(v, text, 0, MPFR_RNDN);
        if (text[0] == '-') mpfr_setsign(v, v, 1, MPFR_RNDN);
    }
    ~Ref() { mpfr_clear(v); }
    Ref(const Ref &) = delete;
    operator mpfr_ptr() { return v; }
};

struct Xbits {
    uint32_t w0, w1, w2;
    bool operator==(const Xbits &o) const { return w0 == o.w0 && w1 == o.w1 && w2 == o.w2; }
};
inline std::ostream &operator<<(std::ostream &os, const Xbits &x) {
    char buf[40];
    snprintf(buf, sizeof buf, "%08X %08X %08X", x.w0, x.w1, x.w2);
    return os << buf;
}

inline uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline uint64_t double_bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

class FpuTest : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        fpu.is_68040 = true;
    }
    void TearDown() override {
        fpu.is_68040 = true;
        mmu_set_tc(0);
    }

    // Places the words at CODE and runs one instruction from there.
    void exec(const std::vector<uint16_t> &words) {
        load_words(CODE, words);
        regs.pc = CODE;
        step();
    }
    mpfr_ptr fp(int n) { return fpu.registers[n].f; }
    // Loads FPn with a value parsed by MPFR (hexadecimal "0x1.8p3", decimal, "@Inf@", "-@NaN@"), which
    // must fit 64 bits exactly.
    void set_fp(int n, const char *text) {
        mpfr_set_str(fp(n), text, 0, MPFR_RNDN);
        if (text[0] == '-') mpfr_setsign(fp(n), fp(n), 1, MPFR_RNDN); // MPFR drops a NaN's sign
    }

    // The extended layout of a number of at most 64 bits in the extended range (normalised, or
    // denormal below 2^-16382), worked out here independently of the FPU's own conversion.
    static Xbits xbits(mpfr_srcptr v) {
        const uint32_t s = mpfr_signbit(v) ? 0x80000000 : 0;
        if (mpfr_nan_p(v)) return {s | 0x7FFF0000, 0xFFFFFFFF, 0xFFFFFFFF};
        if (mpfr_inf_p(v)) return {s | 0x7FFF0000, 0, 0};
        if (mpfr_zero_p(v)) return {s, 0, 0};
        // value = 1.f * 2^(e-1); biased exponent e - 1 + 16383
        long e = (long)mpfr_get_exp(v) - 1 + 16383;
        mpz_t z;
        mpz_init(z);
        mpfr_t t;
        mpfr_init2(t, mpfr_get_prec(v));
        mpfr_abs(t, v, MPFR_RNDN);
        long shift = 63 - ((long)mpfr_get_exp(v) - 1); // integer significand = |v| * 2^shift
        if (e < 1) {                                   // denormal: exponent 0, significand |v| * 2^16446
            shift = 16446;
            e = 0;
        }
        mpfr_mul_2si(t, t, shift, MPFR_RNDN);
        mpfr_get_z(z, t, MPFR_RNDN);
        const uint64_t m = mpz_get_ui(z);
        mpz_clear(z);
        mpfr_clear(t);
        return {s | ((uint32_t)e << 16), (uint32_t)(m >> 32), (uint32_t)m};
    }
    Xbits fp_bits(int n) { return xbits(fp(n)); }
    Xbits mem_x(uint32_t a) const { return {peek_l(a), peek_l(a + 4), peek_l(a + 8)}; }
    void poke_x(uint32_t a, const Xbits &x) {
        poke_l(a, x.w0);
        poke_l(a + 4, x.w1);
        poke_l(a + 8, x.w2);
    }

    // Rounds a reference value as the FPU stores a result of precision 64, 53 or 24 in the given mode:
    // the nearest extended, or MPFR's own conversion to a host double or float (IEEE ranges and
    // subnormals). Returns the value in `out` (64 bits) and whether rounding changed it.
    static bool round_ref(mpfr_ptr out, mpfr_ptr exact, int prec, mpfr_rnd_t rnd) {
        RefScope scope;
        if (prec == 64)
            mpfr_set(out, exact, rnd);
        else if (prec == 53)
            mpfr_set_d(out, mpfr_get_d(exact, rnd), MPFR_RNDN);
        else
            mpfr_set_flt(out, mpfr_get_flt(exact, rnd), MPFR_RNDN);
        return mpfr_cmp(out, exact) != 0;
    }

    static uint32_t cc_of(mpfr_srcptr v) {
        uint32_t cc = mpfr_signbit(v) ? FPSR_CC_N : 0;
        if (mpfr_nan_p(v))
            cc |= FPSR_CC_NAN;
        else if (mpfr_inf_p(v))
            cc |= FPSR_CC_I;
        else if (mpfr_zero_p(v))
            cc |= FPSR_CC_Z;
        return cc;
    }
    static mpfr_rnd_t mode_of(uint32_t fpcr) {
        static const mpfr_rnd_t m[4] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDD, MPFR_RNDU};
        return m[(fpcr >> 4) & 3];
    }

    // Identity-mapped 4 KB pages for the first megabyte with translation on, one page made invalid.
    void map_identity_except(uint32_t bad_page_addr) {
        constexpr uint32_t ROOT = 0x20000, PTRS = 0x20200, PAGES = 0x20400;
        for (uint32_t i = 0; i < 128; i++) {
            poke_l(ROOT + 4 * i, i == 0 ? PTRS | 2 : 0);
            poke_l(PTRS + 4 * i, i < 4 ? (PAGES + 256 * i) | 2 : 0);
        }
        for (uint32_t p = 0; p < 256; p++)
            poke_l(PAGES + 4 * p, (p << 12) | ((p << 12) == (bad_page_addr & ~0xFFFu) ? 0 : 1));
        regs.srp = regs.urp = ROOT;
        mmu_set_tc(0x8000);
    }
};
