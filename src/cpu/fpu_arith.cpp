// The FPU's general instruction: arithmetic and transcendental operations, FMOVECR, FMOVE to memory
// or a data register, the control-register moves and FMOVEM of FP0-FP7.
#include <array>
#include <climits>

#include "cpu/fpu_impl.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"

static_assert(sizeof(long) == 8, "FSCALE takes its factor as a 64-bit long");

// The operation each opmode performs: itself for the accepted opmodes up to 0x3F, the base operation for
// the single- and double-rounding forms of 0x40-0x7F, -1 for the refused ones.
static constexpr std::array<int8_t, 128> make_base_ops() {
    std::array<int8_t, 128> t{};
    for (int i = 0; i < 128; i++)
        t[i] = -1;
    for (int i = 0; i <= 0x28; i++)
        t[i] = (int8_t)i;
    for (int i : {0x05, 0x07, 0x0B, 0x13, 0x17, 0x1B})
        t[i] = -1;
    t[0x24] = 0x20; // FSGLDIV
    t[0x27] = 0x23; // FSGLMUL
    for (int i = 0x30; i <= 0x38; i++)
        t[i] = (int8_t)i;
    t[0x3A] = 0x3A;
    const int forms[][2] = {{0x40, 0x00}, {0x44, 0x00}, {0x41, 0x04}, {0x45, 0x04},
                            {0x58, 0x18}, {0x5C, 0x18}, {0x5A, 0x1A}, {0x5E, 0x1A},
                            {0x60, 0x20}, {0x64, 0x20}, {0x62, 0x22}, {0x66, 0x22},
                            {0x63, 0x23}, {0x67, 0x23}, {0x68, 0x28}, {0x6C, 0x28}};
    for (const auto &f : forms)
        t[f[0]] = (int8_t)f[1];
    return t;
}
static constexpr std::array<int8_t, 128> base_ops = make_base_ops();

static void set_operr() {
    cur_exceptions |= FPSR_OPERR;
}

// FMOD on integers: x = a * 2^ea, y = b * 2^eb. The remainder of x by y with the quotient truncated goes
// to r (sign of x, rounded once); *ternary gets the rounding direction. Returns the low seven bits of the
// quotient's magnitude. 2^(ea-eb) is taken modulo 128b, so the intermediates stay small however far
// apart the exponents are.
static uint32_t fmod_exact(mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y, mpfr_rnd_t rnd, int *ternary) {
    const int sign = mpfr_signbit(x);
    mpz_t a, b, t, q, m;
    mpz_inits(a, b, t, q, m, nullptr);
    const mpfr_exp_t ea = mpfr_get_z_2exp(a, x);
    mpfr_exp_t eb = mpfr_get_z_2exp(b, y);
    mpz_abs(a, a);
    mpz_abs(b, b);
    const mp_bitcnt_t tz = mpz_scan1(b, 0);
    mpz_tdiv_q_2exp(b, b, tz);
    eb += (mpfr_exp_t)tz;
    mpfr_exp_t er;
    if (ea > eb) {
        mpz_mul_2exp(m, b, 7);
        mpz_set_ui(t, 2);
        mpz_powm_ui(t, t, (unsigned long)(ea - eb), m);
        mpz_mul(t, t, a);
        mpz_mod(t, t, m);
        mpz_tdiv_qr(q, t, t, b);
        er = eb;
    } else {
        mpz_mul_2exp(b, b, (mp_bitcnt_t)(eb - ea));
        mpz_tdiv_qr(q, t, a, b);
        er = ea;
    }
    const uint32_t qbits = (uint32_t)mpz_get_ui(q) & 0x7F;
    if (mpz_sgn(t) == 0) {
        mpfr_set_zero(r, sign ? -1 : 1);
        *ternary = 0;
    } else {
        if (sign) mpz_neg(t, t);
        *ternary = mpfr_set_z_2exp(r, t, er, rnd);
    }
    mpz_clears(a, b, t, q, m, nullptr);
    return qbits;
}

// Classes 000 and 010: an operation into FPn (FMOVECR included), FSINCOS, FCMP and FTST. Results are
// computed at the destination precision, so each is rounded once.
static void fpu_general(uint32_t opcode, uint32_t extra, uint32_t insn) {
    const mpfr_rnd_t rnd = fpu_rounding_mode();
    int prec = fpu_rounding_precision();
    mpfr_clear_flags();
    cur_exceptions = 0;
    cur_instruction_address = insn;
    const int n = (extra >> 7) & 7;
    fp_temp<64> w;

    if ((extra & 0xFC00) == 0x5C00) { // FMOVECR
        const int off = extra & 0x7F;
        const int idx = off < 0x10 ? off : (off >= 0x30 && off < 0x40) ? off - 0x20 : -1;
        if (idx < 0)
            mpfr_set_zero(w, 1);
        else
            mpfr_set(w, fpu_constant_rom[idx].f, rnd);
        set_fp_register(n, w, prec, rnd, true);
        update_exceptions();
        return;
    }

    const int opmode = extra & 0x7F;
    const int op = base_ops[opmode];
    if (op < 0 || (opmode >= 0x40 && !fpu.is_68040)) {
        fpu_fline(opcode, insn);
        return;
    }
    // A register source is used in place, any other is converted into w.
    mpfr_srcptr s = w;
    if (!(extra & 0x4000))
        s = fpu.registers[(extra >> 10) & 7].f;
    else if (!get_fp_value(opcode, extra, w)) {
        fpu_fline(opcode, insn);
        return;
    }
    // The precision the operation rounds to, and the one the result is stored with: FSGLDIV and FSGLMUL
    // round the significand to 24 bits but keep the extended exponent range.
    int store_prec = prec;
    if (opmode >= 0x40)
        prec = store_prec = (opmode & 4) ? 53 : 24;
    else if (opmode == 0x24 || opmode == 0x27) {
        prec = 24;
        store_prec = 64;
    }

    mpfr_ptr d = fpu.registers[n].f;
    const bool nan = mpfr_nan_p(s), inf = mpfr_inf_p(s), zero = mpfr_zero_p(s);
    const int neg = mpfr_signbit(s);
    // FPn as it was, for the sign of a NaN result (the result may be written into FPn itself).
    const bool dnan = mpfr_nan_p(d);
    const int dneg = mpfr_signbit(d);
    // An extended result goes straight into FPn (MPFR allows the operands to be the result); a narrower
    // one is computed at its own precision and then given its exponent range.
    fp_temp<64> rt(prec);
    mpfr_ptr r = prec == 64 ? d : (mpfr_ptr)rt;
    int t = 0;

    switch (op) {
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37: { // FSINCOS
        const int c = opmode & 7;
        if (inf) set_operr();
        fp_temp<64> sn(prec), co(prec);
        const int both = mpfr_sin_cos(sn, co, s, rnd);
        for (mpfr_ptr x : {(mpfr_ptr)sn, (mpfr_ptr)co})
            if (mpfr_nan_p(x)) mpfr_setsign(x, x, nan && neg, MPFR_RNDN);
        // ternaries packed as s + 4c, each 0 exact, 1 above, 2 below
        auto ternary = [](int v) { return v == 1 ? 1 : v == 2 ? -1 : 0; };
        if (c != n) set_fp_register(c, co, prec, rnd, false, ternary(both >> 2));
        set_fp_register(n, sn, prec, rnd, true, ternary(both & 3));
        update_exceptions();
        return;
    }
    case 0x38: { // FCMP
        uint32_t cc = 0;
        if (nan || mpfr_nan_p(d))
            cc = FPSR_CC_NAN;
        else {
            const int c = mpfr_cmp(d, s);
            if (c < 0)
                cc = FPSR_CC_N;
            else if (c == 0) {
                cc = FPSR_CC_Z;
                if ((mpfr_zero_p(d) || mpfr_inf_p(d)) && mpfr_signbit(d)) cc |= FPSR_CC_N;
            }
        }
        fpu.fpsr_cc = cc;
        update_exceptions();
        return;
    }
    case 0x3A: { // FTST
        uint32_t cc = neg ? FPSR_CC_N : 0;
        if (nan)
            cc |= FPSR_CC_NAN;
        else if (inf)
            cc |= FPSR_CC_I;
        else if (zero)
            cc |= FPSR_CC_Z;
        fpu.fpsr_cc = cc;
        update_exceptions();
        return;
    }

    case 0x00:
        t = mpfr_set(r, s, rnd);
        break; // FMOVE
    case 0x01:
        t = mpfr_rint(r, s, rnd);
        break;
    case 0x02:
        t = mpfr_sinh(r, s, rnd);
        break;
    case 0x03: { // FINTRZ: the integer part, then rounded to the precision in the FPCR mode
        fp_temp<64> i;
        t = mpfr_rint(i, s, MPFR_RNDZ);
        const int p = mpfr_set(r, i, rnd);
        if (p) t = p;
        break;
    }
    case 0x04: // FSQRT
        if (neg && !zero && !nan) set_operr();
        t = mpfr_sqrt(r, s, rnd);
        break;
    case 0x06: // FLOGNP1
        if (!nan) {
            const int c = mpfr_cmp_si(s, -1);
            if (c == 0)
                cur_exceptions |= FPSR_DZ;
            else if (c < 0)
                set_operr();
        }
        t = mpfr_log1p(r, s, rnd);
        break;
    case 0x08:
        t = mpfr_expm1(r, s, rnd);
        break;
    case 0x09:
        t = mpfr_tanh(r, s, rnd);
        break;
    case 0x0A:
        t = mpfr_atan(r, s, rnd);
        break;
    case 0x0C:
        if (!nan && mpfr_cmpabs_ui(s, 1) > 0) set_operr();
        t = mpfr_asin(r, s, rnd);
        break;
    case 0x0D: // FATANH: a pole at +-1
        if (!nan) {
            const int c = mpfr_cmpabs_ui(s, 1);
            if (c > 0)
                set_operr();
            else if (c == 0)
                cur_exceptions |= FPSR_DZ;
        }
        t = mpfr_atanh(r, s, rnd);
        break;
    case 0x0E:
        if (inf) set_operr();
        t = mpfr_sin(r, s, rnd);
        break;
    case 0x0F:
        if (inf) set_operr();
        t = mpfr_tan(r, s, rnd);
        break;
    case 0x10:
        t = mpfr_exp(r, s, rnd);
        break;
    case 0x11:
        t = mpfr_ui_pow(r, 2, s, rnd);
        break;
    case 0x12:
        t = mpfr_ui_pow(r, 10, s, rnd);
        break;
    case 0x14:
    case 0x15:
    case 0x16: // FLOGN, FLOG10, FLOG2
        if (zero)
            cur_exceptions |= FPSR_DZ;
        else if (neg && !nan)
            set_operr();
        t = op == 0x14 ? mpfr_log(r, s, rnd) : op == 0x15 ? mpfr_log10(r, s, rnd) : mpfr_log2(r, s, rnd);
        break;
    case 0x18:
        t = mpfr_setsign(r, s, 0, rnd);
        break; // FABS
    case 0x19:
        t = mpfr_cosh(r, s, rnd);
        break;
    case 0x1A:
        t = mpfr_neg(r, s, rnd);
        break;
    case 0x1C:
        if (!nan && mpfr_cmpabs_ui(s, 1) > 0) set_operr();
        t = mpfr_acos(r, s, rnd);
        break;
    case 0x1D:
        if (inf) set_operr();
        t = mpfr_cos(r, s, rnd);
        break;
    case 0x1E: // FGETEXP
        if (inf) {
            set_operr();
            mpfr_set_nan(r);
        } else if (mpfr_regular_p(s))
            t = mpfr_set_si(r, (long)mpfr_get_exp(s) - 1, rnd);
        else
            mpfr_set(r, s, rnd);
        break;
    case 0x1F: // FGETMAN
        if (inf) {
            set_operr();
            mpfr_set_nan(r);
        } else {
            fp_temp<64> m;
            mpfr_set(m, s, MPFR_RNDN);
            if (mpfr_regular_p(m)) mpfr_set_exp(m, 1);
            t = mpfr_set(r, m, rnd);
        }
        break;
    case 0x20: // FDIV, FSGLDIV
        if (zero) {
            if (mpfr_zero_p(d))
                set_operr();
            else if (mpfr_number_p(d))
                cur_exceptions |= FPSR_DZ;
        } else if (inf && mpfr_inf_p(d))
            set_operr();
        t = mpfr_div(r, d, s, rnd);
        break;
    case 0x21: // FMOD
        if (nan || mpfr_nan_p(d))
            mpfr_set_nan(r);
        else if (zero || mpfr_inf_p(d)) {
            set_operr();
            mpfr_set_nan(r);
        } else if (mpfr_zero_p(d) || inf) {
            t = mpfr_set(r, d, rnd);
            fpu.fpsr_quotient = neg != dneg ? 0x800000 : 0;
        } else {
            const uint32_t qsign = neg != mpfr_signbit(d) ? 0x80 : 0;
            const uint32_t q = fmod_exact(r, d, s, rnd, &t) | qsign;
            fpu.fpsr_quotient = q << 16;
        }
        break;
    case 0x22: // FADD
        if (inf && mpfr_inf_p(d) && neg != mpfr_signbit(d)) set_operr();
        t = mpfr_add(r, d, s, rnd);
        break;
    case 0x23: // FMUL, FSGLMUL
        if ((zero && mpfr_inf_p(d)) || (inf && mpfr_zero_p(d))) set_operr();
        t = mpfr_mul(r, d, s, rnd);
        break;
    case 0x25: { // FREM
        if (!nan && !mpfr_nan_p(d) && (zero || mpfr_inf_p(d))) set_operr();
        long quo = 0;
        t = mpfr_remquo(r, &quo, d, s, rnd);
        const unsigned long mag = quo < 0 ? 0ul - (unsigned long)quo : (unsigned long)quo;
        // The quotient's sign is that of the operands, also when the quotient is 0.
        const bool qneg = ((cur_exceptions & FPSR_OPERR) || nan || dnan) ? quo < 0 : neg != dneg;
        fpu.fpsr_quotient = ((uint32_t)(mag & 0x7F) | (qneg ? 0x80u : 0u)) << 16;
        break;
    }
    case 0x26: { // FSCALE
        if (nan) {
            mpfr_set_nan(r);
            break;
        }
        if (inf) {
            set_operr();
            mpfr_set_nan(r);
            break;
        }
        long m;
        if (mpfr_fits_slong_p(s, rnd)) {
            const mpfr_flags_t saved = mpfr_flags_save();
            m = mpfr_get_si(s, MPFR_RNDZ);
            mpfr_flags_restore(saved, MPFR_FLAGS_INEXACT);
        } else
            m = neg ? LONG_MIN : LONG_MAX;
        t = mpfr_mul_2si(r, d, m, rnd);
        break;
    }
    case 0x28: // FSUB
        if (inf && mpfr_inf_p(d) && neg == mpfr_signbit(d)) set_operr();
        t = mpfr_sub(r, d, s, rnd);
        break;
    default:
        break;
    }
    // MPFR leaves a NaN result with whatever sign its destination held before. Here a NaN operand passes
    // its sign on (FPn's when the dyadic operations find a NaN there) and an invalid operation gives the
    // positive default NaN, so N and the stored sign never depend on a stale register.
    // FNEG and FABS work on a NaN's sign like on any other.
    if (mpfr_nan_p(r)) {
        const bool dyadic = op >= 0x20 && op <= 0x28;
        const bool sign = op == 0x1A ? nan && !neg : op == 0x18 ? false : dyadic && dnan ? dneg : nan && neg;
        mpfr_setsign(r, r, sign, MPFR_RNDN);
    }
    set_fp_register(n, r, store_prec, rnd, true, t);
    update_exceptions();
}

// Class 011: FMOVE FPm to a data register or memory.
static void fmove_out(uint32_t opcode, uint32_t extra, uint32_t insn) {
    const int fmt = (extra >> 10) & 7, mode = (opcode >> 3) & 7, reg = opcode & 7;
    mpfr_srcptr v = fpu.registers[(extra >> 7) & 7].f;
    mpfr_clear_flags();
    cur_exceptions = 0;
    cur_instruction_address = insn;

    if (mode == 0) {
        switch (fmt) {
        case FMT_L:
            regs.d[reg] = (uint32_t)extract_to_integer(v, FMT_L);
            break;
        case FMT_S:
            regs.d[reg] = extract_to_single(v);
            break;
        case FMT_W:
            regs.d[reg] = (regs.d[reg] & 0xFFFF0000) | ((uint32_t)extract_to_integer(v, FMT_W) & 0xFFFF);
            break;
        case FMT_B:
            regs.d[reg] = (regs.d[reg] & 0xFFFFFF00) | ((uint32_t)extract_to_integer(v, FMT_B) & 0xFF);
            break;
        default:
            fpu_fline(opcode, insn);
            return;
        }
        update_exceptions();
        return;
    }
    if (mode == 1 || (mode == 7 && reg >= 2)) {
        fpu_fline(opcode, insn);
        return;
    }
    // The dynamic k-factor form is a 12-byte packed operand like the static one.
    const int size = fmt == FMT_PDYN ? 12 : (mode != 7 && reg == 7) ? sz2[fmt] : sz1[fmt];
    const uint32_t ad = fp_operand_address(mode, reg, size);
    switch (fmt) {
    case FMT_L:
        mmu_put_long(ad, (uint32_t)extract_to_integer(v, FMT_L));
        break;
    case FMT_S:
        mmu_put_long(ad, extract_to_single(v));
        break;
    case FMT_W:
        mmu_put_word(ad, (uint16_t)extract_to_integer(v, FMT_W));
        break;
    case FMT_B:
        mmu_put_byte(ad, (uint8_t)extract_to_integer(v, FMT_B));
        break;
    case FMT_D: {
        uint32_t w[2];
        extract_to_double(v, w);
        mmu_put_long(ad, w[0]);
        mmu_put_long(ad + 4, w[1]);
        break;
    }
    default: {
        uint32_t w[3];
        if (fmt == FMT_X)
            extract_to_extended(v, w);
        else
            extract_to_packed(v, fmt == FMT_P ? (int)(extra & 0x7F) : (int)(regs.d[(extra >> 4) & 7] & 0x7F),
                              w);
        mmu_put_long(ad, w[0]);
        mmu_put_long(ad + 4, w[1]);
        mmu_put_long(ad + 8, w[2]);
        break;
    }
    }
    if (mode == 3)
        regs.a[reg] += size;
    else if (mode == 4)
        regs.a[reg] -= size;
    update_exceptions();
}

void fpuop_fmove_memory(uint32_t opcode, uint32_t extra) {
    fmove_out(opcode, extra & 0xFFFF, regs.pc - 4);
}

// Control registers by list bit: 4 FPCR, 2 FPSR, 1 FPIAR.
static uint32_t control_get(int bit) {
    return bit == 4 ? fpu_get_fpcr() : bit == 2 ? fpu_get_fpsr() : fpu.fpiar;
}
static void control_set(int bit, uint32_t v) {
    if (bit == 4)
        fpu_set_fpcr(v);
    else if (bit == 2)
        fpu_set_fpsr(v);
    else
        fpu.fpiar = v;
}

// Classes 100 and 101: FMOVE/FMOVEM of FPCR, FPSR and FPIAR.
static void fmove_control(uint32_t opcode, uint32_t extra, uint32_t insn) {
    const int list = (extra >> 10) & 7, mode = (opcode >> 3) & 7, reg = opcode & 7;
    const bool out = extra & 0x2000;
    const int count = __builtin_popcount(list);
    if (!list) return fpu_fline(opcode, insn);
    if (mode == 0) {
        if (count != 1) return fpu_fline(opcode, insn);
        if (out)
            regs.d[reg] = control_get(list);
        else
            control_set(list, regs.d[reg]);
        return;
    }
    if (mode == 1) {
        if (list != 1) return fpu_fline(opcode, insn);
        if (out)
            regs.a[reg] = fpu.fpiar;
        else
            fpu.fpiar = regs.a[reg];
        return;
    }
    if (mode == 7 && reg == 4 && !out) {
        if (count != 1) return fpu_fline(opcode, insn);
        const uint32_t v = mmu_get_ilong(regs.pc);
        regs.pc += 4;
        control_set(list, v);
        return;
    }
    uint32_t ad;
    if (!get_fp_addr(opcode, &ad, out)) return fpu_fline(opcode, insn);
    if (mode == 4) ad -= 4 * count;
    const uint32_t low = ad;
    if (out) {
        for (int bit = 4; bit; bit >>= 1)
            if (list & bit) {
                mmu_put_long(ad, control_get(bit));
                ad += 4;
            }
    } else {
        // All longs are read before any register changes, so a fault leaves the registers as they were.
        uint32_t v[3];
        int i = 0;
        for (int bit = 4; bit; bit >>= 1)
            if (list & bit) {
                v[i++] = mmu_get_long(ad);
                ad += 4;
            }
        i = 0;
        for (int bit = 4; bit; bit >>= 1)
            if (list & bit) control_set(bit, v[i++]);
    }
    if (mode == 4)
        regs.a[reg] = low;
    else if (mode == 3)
        regs.a[reg] = ad;
}

static void store_extended(uint32_t ad, int i) {
    uint32_t w[3];
    extract_to_extended(fpu.registers[i].f, w);
    mmu_put_long(ad, w[0]);
    mmu_put_long(ad + 4, w[1]);
    mmu_put_long(ad + 8, w[2]);
}

// Classes 110 and 111: FMOVEM of FP0-FP7, FP0 always at the lowest address.
static void fmovem_data(uint32_t opcode, uint32_t extra, uint32_t insn) {
    const int mode = (opcode >> 3) & 7, reg = opcode & 7;
    const bool out = extra & 0x2000, postinc_form = extra & 0x1000;
    if (out ? (mode == 3 || postinc_form == (mode == 4)) : (mode == 4 || !postinc_form))
        return fpu_fline(opcode, insn);
    uint32_t ad;
    if (!get_fp_addr(opcode, &ad, out)) return fpu_fline(opcode, insn);
    const uint32_t list = (extra & 0x800) ? (regs.d[(extra >> 4) & 7] & 0xFF) : (extra & 0xFF);
    if (out) {
        if (mode == 4) {
            for (int i = 7; i >= 0; i--)
                if (list & (1u << i)) {
                    ad -= 12;
                    store_extended(ad, i);
                }
            regs.a[reg] = ad;
        } else {
            for (int i = 0; i < 8; i++)
                if (list & (0x80u >> i)) {
                    store_extended(ad, i);
                    ad += 12;
                }
        }
    } else {
        for (int i = 0; i < 8; i++)
            if (list & (0x80u >> i)) {
                const uint32_t w0 = mmu_get_long(ad), w1 = mmu_get_long(ad + 4), w2 = mmu_get_long(ad + 8);
                set_from_extended(fpu.registers[i].f, w0, w1, w2);
                ad += 12;
            }
        if (mode == 3) regs.a[reg] = ad;
    }
}

void fpuop_arithmetic(uint32_t opcode, uint32_t extra) {
    const uint32_t insn = regs.pc - 4;
    extra &= 0xFFFF;
    switch (extra >> 13) {
    case 0:
    case 2:
        fpu_general(opcode, extra, insn);
        return;
    case 3:
        fmove_out(opcode, extra, insn);
        return;
    case 4:
    case 5:
        fmove_control(opcode, extra, insn);
        return;
    case 6:
    case 7:
        fmovem_data(opcode, extra, insn);
        return;
    default:
        fpu_fline(opcode, insn);
        return;
    }
}
