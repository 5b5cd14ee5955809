// The FPU state and its life cycle, operand fetch and addressing, rounding of results into FP0-FP7,
// exception bookkeeping and the conversions between MPFR numbers and the guest's operand formats.
#include <algorithm>
#include <climits>

#include "cpu/fpu_impl.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"

// Guest operands are decoded into MPFR numbers, computed results are rounded into the shared
// register file, and register values are encoded back into guest formats. An instruction first
// clears the MPFR flags and cur_exceptions. It then fetches its operand through get_fp_value,
// stores through set_fp_register or an extract function, and ends with update_exceptions, which
// turns the collected flags into FPSR bits. MPFR's exponent range is global state as well:
// fpu_init sets it, round_ieee narrows it briefly, and the other code relies on finding it
// restored.
fpu_state fpu;
fpu_register fpu_constant_rom[32];
// Collects the FPSR exception bits that MPFR's own flags cannot express, such as OPERR or INEX1,
// until update_exceptions merges both sets.
uint32_t cur_exceptions;
uint32_t cur_instruction_address;

// Operand sizes in bytes, indexed by the format field in bits 12-10 of the command word. sz2
// differs only for bytes, which take 2 so that A7 stays even and an immediate fills a whole word.
const int sz1[8] = {4, 4, 12, 12, 2, 8, 1, 0};
const int sz2[8] = {4, 4, 12, 12, 2, 8, 2, 0};

// True while the MPFR numbers own allocated memory. It keeps fpu_init from allocating twice and
// fpu_reset and fpu_exit from touching numbers that do not exist.
static bool fpu_created;

// ---- life cycle ----

// FMOVECR constants, each correctly rounded to 64 bits. Entry x holds ROM offset x for 0x00-0x0F and
// offset x + 0x20 for 0x30-0x3F.
static void make_constants() {
    // The 256-bit scratch value keeps the error of two-step constants such as 1 / ln 10 far below
    // the last of their 64 bits, so the final rounding decides the result.
    mpfr_t hp;
    mpfr_init2(hp, 256);
    // Offsets that get no constant below must read as +0, and a freshly initialised MPFR number is
    // NaN.
    for (auto &c : fpu_constant_rom)
        mpfr_set_zero(c.f, 1);
    mpfr_const_pi(fpu_constant_rom[0x00].f, MPFR_RNDN);
    mpfr_set_ui(hp, 2, MPFR_RNDN);
    mpfr_log10(fpu_constant_rom[0x0B].f, hp, MPFR_RNDN);
    mpfr_set_ui(hp, 1, MPFR_RNDN);
    mpfr_exp(fpu_constant_rom[0x0C].f, hp, MPFR_RNDN);
    mpfr_const_log2(hp, MPFR_RNDN); // log2(e) = 1 / ln 2
    mpfr_ui_div(hp, 1, hp, MPFR_RNDN);
    mpfr_set(fpu_constant_rom[0x0D].f, hp, MPFR_RNDN);
    mpfr_set_ui(hp, 10, MPFR_RNDN); // log10(e) = 1 / ln 10
    mpfr_log(hp, hp, MPFR_RNDN);
    mpfr_ui_div(hp, 1, hp, MPFR_RNDN);
    mpfr_set(fpu_constant_rom[0x0E].f, hp, MPFR_RNDN);
    mpfr_const_log2(fpu_constant_rom[0x10].f, MPFR_RNDN);
    mpfr_set_ui(hp, 10, MPFR_RNDN);
    mpfr_log(fpu_constant_rom[0x11].f, hp, MPFR_RNDN);
    mpfr_set_ui(fpu_constant_rom[0x12].f, 1, MPFR_RNDN);
    mpfr_set_ui(fpu_constant_rom[0x13].f, 10, MPFR_RNDN);
    // 10^2 ... 10^4096, each rounded once from the exact power (repeated squaring of rounded powers
    // would drift by many units in the last place by 10^4096).
    for (int i = 0; i < 12; i++)
        mpfr_ui_pow_ui(fpu_constant_rom[0x14 + i].f, 10, 2ul << i, MPFR_RNDN);
    mpfr_clear(hp);
}

// May be called again without fpu_exit: the numbers are then kept, while the constants and
// registers are set anew. In thread-safe MPFR builds the defaults, exponent range and flags belong
// to the calling thread, so this has to run on the thread that executes the FPU instructions.
void fpu_init(bool integral_68040) {
    fpu.is_68040 = integral_68040;
    mpfr_set_default_prec(64);
    mpfr_set_default_rounding_mode(MPFR_RNDN);
    mpfr_set_emin(FPU_EMIN);
    mpfr_set_emax(FPU_EMAX);
    if (!fpu_created) {
        for (auto &r : fpu.registers)
            mpfr_init2(r.f, 64);
        for (auto &c : fpu_constant_rom)
            mpfr_init2(c.f, 64);
        fpu_created = true;
    }
    make_constants();
    fpu_reset();
}

// Leaves is_68040 and the constants alone. Before fpu_init it clears just the control fields;
// afterwards it also sets FP0-FP7 to positive NaNs.
void fpu_reset() {
    fpu.fpcr_enable = fpu.fpcr_precision = fpu.fpcr_mode = 0;
    fpu.fpsr_cc = fpu.fpsr_quotient = fpu.fpsr_exception = fpu.fpsr_accrued = 0;
    fpu.fpiar = 0;
    if (fpu_created)
        for (auto &r : fpu.registers) {
            mpfr_set_nan(r.f); // keeps the register's old sign
            mpfr_setsign(r.f, r.f, 0, MPFR_RNDN);
        }
}

void fpu_exit() {
    if (!fpu_created) return;
    for (auto &r : fpu.registers)
        mpfr_clear(r.f);
    for (auto &c : fpu_constant_rom)
        mpfr_clear(c.f);
    fpu_created = false;
}

// Refuses an instruction. By this point pc has moved past the command word, so it is put back to
// insn, the instruction's start, before the illegal-opcode handler takes over.
void fpu_fline(uint32_t opcode, uint32_t insn) {
    regs.pc = insn;
    regs.fault_pc = insn;
    op_illg(opcode);
}

// ---- results and exceptions ----

// Rounds v into tmp (24 or 53 bits) as an IEEE single or double: exponent range and subnormals.
// `ternary` tells how v itself was rounded when it already has tmp's precision.
static void round_ieee(mpfr_ptr tmp, mpfr_srcptr v, mpfr_rnd_t rnd, mpfr_exp_t emin, mpfr_exp_t emax,
                       int ternary = 0) {
    // This first rounding still uses the wide exponent range, so only the precision changes here;
    // the range is applied in a second step.
    int t = mpfr_set(tmp, v, rnd);
    // An exact copy says nothing about an earlier rounding, so the caller's ternary takes over.
    // Without it, a value that had been rounded up onto the midpoint of two subnormals would look
    // like a true tie and could be rounded the wrong way again.
    if (t == 0) t = ternary;
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    // Turns a value outside the narrowed range into zero, the smallest or largest number or
    // infinity, as rnd demands, and raises the underflow or overflow flag. mpfr_subnormalize
    // expects a value already in range, so it comes second.
    t = mpfr_check_range(tmp, t, rnd);
    mpfr_subnormalize(tmp, t, rnd);
    mpfr_set_emin(FPU_EMIN);
    mpfr_set_emax(FPU_EMAX);
}

// Below 2^-16383 an extended number is denormal: its significand keeps only the bits down to 2^-16446.
// Rounds r (of any precision up to 64 bits, already rounded with `ternary`) onto that grid once, and
// reports the result as tiny (UNFL) and, when the grid changed it, inexact.
static inline int round_to_extended_grid(mpfr_ptr r, int ternary, mpfr_rnd_t rnd) {
    // (the exponent field of zeros, infinities and NaNs is below every real exponent)
    if (__builtin_expect(mpfr_get_exp(r) >= FPU_EXP_NORMAL, 1) || !mpfr_regular_p(r)) return ternary;
    // Raised even if no bits are lost, since UNFL reports tininess alone; the accrued underflow
    // bit additionally needs INEX2.
    mpfr_set_underflow();
    // With emin at FPU_EMIN, MPFR's subnormal emulation keeps exactly the bits down to 2^-16446.
    const int t = mpfr_subnormalize(r, ternary, rnd);
    if (t) mpfr_set_inexflag();
    return t;
}

// Stores a result in FPn at the given precision. `ternary` is the rounding direction of the
// computation that produced value, and it lets the range step avoid a double rounding. set_cc is
// false for a secondary result, such as the cosine of FSINCOS.
void set_fp_register(int n, mpfr_srcptr value, int prec, mpfr_rnd_t rnd, bool set_cc, int ternary) {
    mpfr_ptr r = fpu.registers[n].f;
    if (prec == 64) {
        int t = ternary;
        // An extended result may have been computed directly in FPn; there is then nothing to copy
        // and the caller's ternary still applies. If the copy does round, its own direction is the
        // newer one and replaces it.
        if (value != r) {
            const int s = mpfr_set(r, value, rnd);
            if (s) t = s;
        }
        round_to_extended_grid(r, t, rnd);
    } else if (prec == 53) {
        fp_temp<53> t;
        round_ieee(t, value, rnd, -1073, 1024, ternary);
        // Widening to 64 bits is exact, so the rounding mode has no effect here.
        mpfr_set(r, t, MPFR_RNDN);
    } else if (prec == 24) {
        fp_temp<24> t;
        round_ieee(t, value, rnd, -148, 128, ternary);
        mpfr_set(r, t, MPFR_RNDN);
    }
    if (set_cc) {
        // N follows the sign bit for every kind of value, so -0 gives N and Z together and a
        // negative NaN gives N and NAN.
        uint32_t cc = mpfr_signbit(r) ? FPSR_CC_N : 0;
        if (mpfr_nan_p(r))
            cc |= FPSR_CC_NAN;
        else if (mpfr_inf_p(r))
            cc |= FPSR_CC_I;
        else if (mpfr_zero_p(r))
            cc |= FPSR_CC_Z;
        fpu.fpsr_cc = cc;
    }
}

// Needs the MPFR flags to have been cleared when the instruction began. The status byte is
// replaced each time, whereas accrued bits are only added. An overflow that is also inexact, for
// example, gives status 0x1200 and adds 0x48 to the accrued byte.
void update_exceptions() {
    uint32_t exc = cur_exceptions;
    const mpfr_flags_t f = mpfr_flags_save();
    if (f & MPFR_FLAGS_UNDERFLOW) exc |= FPSR_UNFL;
    if (f & MPFR_FLAGS_OVERFLOW) exc |= FPSR_OVFL;
    if (f & MPFR_FLAGS_INEXACT) exc |= FPSR_INEX2;
    fpu.fpsr_exception = exc;
    if (exc & (FPSR_OPERR | FPSR_SNAN)) fpu.fpsr_accrued |= FPSR_ACCR_IOP;
    if (exc & FPSR_OVFL) fpu.fpsr_accrued |= FPSR_ACCR_OVFL;
    if ((exc & (FPSR_UNFL | FPSR_INEX2)) == (FPSR_UNFL | FPSR_INEX2)) fpu.fpsr_accrued |= FPSR_ACCR_UNFL;
    if (exc & FPSR_DZ) fpu.fpsr_accrued |= FPSR_ACCR_DZ;
    if (exc & (FPSR_INEX1 | FPSR_INEX2 | FPSR_OVFL)) fpu.fpsr_accrued |= FPSR_ACCR_INEX;
    // Enable and status bits share the same positions, so a plain AND finds an enabled exception.
    // FPIAR keeps its old value otherwise.
    if (exc & fpu.fpcr_enable) fpu.fpiar = cur_instruction_address;
}

// ---- addressing ----

uint32_t fp_operand_address(int mode, int reg, int size) {
    // Extension words are consumed by advancing pc, but the address register is not written in
    // modes 3 and 4; callers do that after the memory access. Modes 0 and 1 must be ruled out
    // beforehand, because they would fall through to the mode 7 decoding below.
    switch (mode) {
    case 2:
    case 3:
        return regs.a[reg];
    case 4:
        return regs.a[reg] - size;
    case 5: {
        const uint32_t a = regs.a[reg] + (uint32_t)(int32_t)(int16_t)mmu_get_iword(regs.pc);
        regs.pc += 2;
        return a;
    }
    case 6: {
        const uint32_t ext = mmu_get_iword(regs.pc);
        regs.pc += 2;
        return get_disp_ea_020(regs.a[reg], ext);
    }
    default:
        break;
    }
    switch (reg) {
    case 0: {
        const uint32_t a = (uint32_t)(int32_t)(int16_t)mmu_get_iword(regs.pc);
        regs.pc += 2;
        return a;
    }
    case 1: {
        const uint32_t a = mmu_get_ilong(regs.pc);
        regs.pc += 4;
        return a;
    }
    case 2: {
        // The base is the address of the displacement word itself, so pc is read before it
        // advances.
        const uint32_t a = regs.pc + (uint32_t)(int32_t)(int16_t)mmu_get_iword(regs.pc);
        regs.pc += 2;
        return a;
    }
    case 3: {
        const uint32_t base = regs.pc;
        const uint32_t ext = mmu_get_iword(regs.pc);
        regs.pc += 2;
        return get_disp_ea_020(base, ext);
    }
    default: {
        // An immediate operand lies in the instruction stream: its address is the current pc, and
        // pc skips over its size.
        const uint32_t a = regs.pc;
        regs.pc += size;
        return a;
    }
    }
}

// Passes size 0, so for mode 4 the address is the register's unchanged value and the caller
// subtracts the length of its whole transfer. Returns false, with pc untouched, for
// register-direct and immediate modes, and for PC-relative ones when writing.
bool get_fp_addr(uint32_t opcode, uint32_t *ad, bool write) {
    const int mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode < 2) return false;
    if (mode == 7 && (reg > 3 || (write && reg >= 2))) return false;
    *ad = fp_operand_address(mode, reg, 0);
    return true;
}

// Fetches the source operand into dest. A false return comes before any extension word is read or
// any register changed, so the caller can still refuse the instruction.
bool get_fp_value(uint32_t opcode, uint32_t extra, mpfr_ptr dest) {
    if (!(extra & 0x4000)) {
        mpfr_set(dest, fpu.registers[(extra >> 10) & 7].f, MPFR_RNDN);
        return true;
    }
    const int fmt = (extra >> 10) & 7, mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (fmt == FMT_PDYN || mode == 1 || (mode == 7 && reg > 4)) return false;
    if (mode == 0) {
        const uint32_t v = regs.d[reg];
        switch (fmt) {
        case FMT_L:
            mpfr_set_si(dest, (int32_t)v, MPFR_RNDN);
            return true;
        case FMT_W:
            mpfr_set_si(dest, (int16_t)v, MPFR_RNDN);
            return true;
        case FMT_B:
            mpfr_set_si(dest, (int8_t)v, MPFR_RNDN);
            return true;
        case FMT_S:
            set_from_single(dest, v);
            return true;
        default:
            // The remaining formats are wider than the 32 bits of a data register.
            return false;
        }
    }
    const bool imm = mode == 7 && reg == 4;
    const int size = (imm || (mode != 7 && reg == 7)) ? sz2[fmt] : sz1[fmt];
    const uint32_t ad = fp_operand_address(mode, reg, size);
    switch (fmt) {
    case FMT_L:
        mpfr_set_si(dest, (int32_t)mmu_get_long(ad), MPFR_RNDN);
        break;
    case FMT_S:
        set_from_single(dest, mmu_get_long(ad));
        break;
    case FMT_X:
    case FMT_P: {
        const uint32_t w0 = mmu_get_long(ad), w1 = mmu_get_long(ad + 4), w2 = mmu_get_long(ad + 8);
        if (fmt == FMT_X)
            set_from_extended(dest, w0, w1, w2);
        else if (set_from_packed(dest, w0, w1, w2)) {
            // A rounded decimal source is INEX1; INEX2 stays for the instruction's own rounding.
            cur_exceptions |= FPSR_INEX1;
            mpfr_clear_inexflag();
        }
        break;
    }
    case FMT_W:
        mpfr_set_si(dest, (int16_t)mmu_get_word(ad), MPFR_RNDN);
        break;
    case FMT_D: {
        const uint32_t hi = mmu_get_long(ad), lo = mmu_get_long(ad + 4);
        set_from_double(dest, hi, lo);
        break;
    }
    default:
        // A byte immediate occupies the low half of its big-endian word, hence ad + 1: the word
        // 0x0005 yields 5.
        mpfr_set_si(dest, (int8_t)mmu_get_byte(imm ? ad + 1 : ad), MPFR_RNDN);
        break;
    }
    // Written back only after the operand has been read, so a fault during the read leaves the
    // address register as it was.
    if (mode == 3)
        regs.a[reg] += size;
    else if (mode == 4)
        regs.a[reg] -= size;
    return true;
}

// ---- conversions in ----

void set_from_single(mpfr_ptr dest, uint32_t v) {
    const uint32_t e = (v >> 23) & 0xFF, f = v & 0x7FFFFF;
    // Zero and denormals share this path, having no implicit leading bit. Normal numbers add it
    // below: 0x3F800000 has e = 127 and f = 0, giving 2^23 * 2^(127-150) = 1.
    if (e == 0)
        mpfr_set_ui_2exp(dest, f, -149, MPFR_RNDN);
    else if (e == 255) {
        if (f)
            mpfr_set_nan(dest);
        else
            mpfr_set_inf(dest, 1);
    } else
        mpfr_set_ui_2exp(dest, f | 0x800000, (int)e - 150, MPFR_RNDN);
    // The sign goes in last because the setters above produce non-negative magnitudes, -0 needs
    // its bit, and mpfr_set_nan would keep dest's previous sign.
    mpfr_setsign(dest, dest, v >> 31, MPFR_RNDN);
}

void set_from_double(mpfr_ptr dest, uint32_t hi, uint32_t lo) {
    const uint32_t e = (hi >> 20) & 0x7FF;
    const uint64_t f = ((uint64_t)(hi & 0xFFFFF) << 32) | lo;
    if (e == 0)
        mpfr_set_uj_2exp(dest, f, -1074, MPFR_RNDN);
    else if (e == 2047) {
        if (f)
            mpfr_set_nan(dest);
        else
            mpfr_set_inf(dest, 1);
    } else
        mpfr_set_uj_2exp(dest, f | (1ull << 52), (intmax_t)e - 1075, MPFR_RNDN);
    mpfr_setsign(dest, dest, hi >> 31, MPFR_RNDN);
}

void set_from_extended(mpfr_ptr dest, uint32_t w0, uint32_t w1, uint32_t w2) {
    // The integer bit is explicit in m, so denormal and unnormalised inputs need no case of their
    // own. With w0 = 0x3FFF0000 and w1 = 0x80000000, the value is 2^63 * 2^(16383-16446) = 1.
    const uint32_t e = (w0 >> 16) & 0x7FFF;
    const uint64_t m = ((uint64_t)w1 << 32) | w2;
    if (e == 0x7FFF) {
        // The integer bit is masked off, so it does not affect whether the value is an infinity or
        // a NaN.
        if (m & 0x7FFFFFFFFFFFFFFFull)
            mpfr_set_nan(dest);
        else
            mpfr_set_inf(dest, 1);
    } else
        mpfr_set_uj_2exp(dest, m, (intmax_t)e - 16446, MPFR_RNDN);
    mpfr_setsign(dest, dest, w0 >> 31, MPFR_RNDN);
}

// Spells the operand as decimal text and lets MPFR round it once. For example, w0 = 0x40010001
// with w1 = 0x50000000 and w2 = 0 becomes 1.5000000000000000e-001, or 0.15. A nonzero return means
// the decimal value was not representable exactly.
int set_from_packed(mpfr_ptr dest, uint32_t w0, uint32_t w1, uint32_t w2) {
    const int neg = w0 >> 31;
    int ternary = 0;
    if (((w0 >> 16) & 0x7FFF) == 0x7FFF) {
        if (w1 | w2)
            mpfr_set_nan(dest);
        else
            mpfr_set_inf(dest, 1);
    } else {
        // Nibbles 10 to 15 stand for the digits 0 to 5.
        auto digit = [](uint32_t nib) { return (char)('0' + (nib >= 10 ? nib - 10 : nib)); };
        char text[32];
        char *p = text;
        if (neg) *p++ = '-';
        *p++ = digit(w0 & 0xF);
        *p++ = '.';
        for (int s = 28; s >= 0; s -= 4)
            *p++ = digit((w1 >> s) & 0xF);
        for (int s = 28; s >= 0; s -= 4)
            *p++ = digit((w2 >> s) & 0xF);
        *p++ = 'e';
        if (w0 & 0x40000000) *p++ = '-';
        *p++ = digit((w0 >> 24) & 0xF);
        *p++ = digit((w0 >> 20) & 0xF);
        *p++ = digit((w0 >> 16) & 0xF);
        *p = 0;
        ternary = mpfr_strtofr(dest, text, nullptr, 10, MPFR_RNDN);
    }
    mpfr_setsign(dest, dest, neg, MPFR_RNDN);
    return ternary;
}

// ---- conversions out ----

// z and e of a regular number of at most 64 bits of precision, value = z * 2^e, z of the number's
// precision in bits (the significand is one limb, most significant bit set).
static inline uint64_t significand(mpfr_srcptr x, mpfr_exp_t *e) {
    const mpfr_prec_t p = mpfr_get_prec(x);
    const mp_limb_t m = ((const mp_limb_t *)mpfr_custom_get_significand(x))[0];
    *e = mpfr_get_exp(x) - p;
    // MPFR keeps the significand at the top of the limb with zeros beneath, so the shift drops no
    // set bits.
    return m >> (64 - p);
}

void extract_to_extended(mpfr_srcptr v, uint32_t out[3]) {
    const uint32_t sign = mpfr_signbit(v) ? 0x80000000 : 0;
    if (mpfr_zero_p(v)) {
        out[0] = sign;
        out[1] = out[2] = 0;
    } else if (mpfr_nan_p(v)) {
        out[0] = sign | 0x7FFF0000;
        out[1] = out[2] = 0xFFFFFFFF;
    } else if (mpfr_inf_p(v)) {
        out[0] = sign | 0x7FFF0000;
        out[1] = out[2] = 0;
    } else {
        mpfr_exp_t e;
        uint64_t z = significand(v, &e);
        // Here e is the MPFR exponent minus 64 for a register value, so 1.0, whose MPFR exponent
        // is 1, gets the field 16383.
        mpfr_exp_t E = e + 16446;
        if (E < 0) {
            // Denormals shift right until the field is 0. Register values already lie on the
            // 2^-16446 grid, so only zero bits fall off; the smallest, 2^-16446, has E = -63 and
            // ends as 1. The test avoids a shift by 64 or more, which C++ leaves undefined.
            z = -E < 64 ? z >> -E : 0;
            E = 0;
        }
        out[0] = sign | ((uint32_t)E << 16);
        out[1] = (uint32_t)(z >> 32);
        out[2] = (uint32_t)z;
    }
}

uint32_t extract_to_single(mpfr_srcptr v) {
    fp_temp<24> t;
    round_ieee(t, v, fpu_rounding_mode(), -148, 128);
    const uint32_t sign = mpfr_signbit(t) ? 0x80000000 : 0;
    if (mpfr_zero_p(t)) return sign;
    if (mpfr_nan_p(t)) return sign | 0x7FFFFFFF;
    if (mpfr_inf_p(t)) return sign | 0x7F800000;
    mpfr_exp_t e;
    uint64_t z = significand(t, &e);
    mpfr_exp_t E = e + 150;
    // Subnormals lose the implicit bit and shift one place further than -E. For 2^-149, E is -22
    // and the shift is 23, leaving 1. round_ieee has already cleared the bits shifted out.
    if (E <= 0) {
        z >>= 1 - E;
        E = 0;
    }
    return sign | ((uint32_t)E << 23) | ((uint32_t)z & 0x7FFFFF);
}

void extract_to_double(mpfr_srcptr v, uint32_t out[2]) {
    fp_temp<53> t;
    round_ieee(t, v, fpu_rounding_mode(), -1073, 1024);
    const uint32_t sign = mpfr_signbit(t) ? 0x80000000 : 0;
    if (mpfr_zero_p(t)) {
        out[0] = sign;
        out[1] = 0;
    } else if (mpfr_nan_p(t)) {
        out[0] = sign | 0x7FFFFFFF;
        out[1] = 0xFFFFFFFF;
    } else if (mpfr_inf_p(t)) {
        out[0] = sign | 0x7FF00000;
        out[1] = 0;
    } else {
        mpfr_exp_t e;
        uint64_t z = significand(t, &e);
        mpfr_exp_t E = e + 1075;
        // Same scheme as for singles; the smallest value, 2^-1074, has E = -51 and shifts by 52 to
        // 1.
        if (E <= 0) {
            z >>= 1 - E;
            E = 0;
        }
        out[0] = sign | ((uint32_t)E << 20) | ((uint32_t)(z >> 32) & 0xFFFFF);
        out[1] = (uint32_t)z;
    }
}

int32_t extract_to_integer(mpfr_srcptr v, int size) {
    const intmax_t lo = size == FMT_L ? INT32_MIN : size == FMT_W ? INT16_MIN : INT8_MIN;
    const intmax_t hi = size == FMT_L ? INT32_MAX : size == FMT_W ? INT16_MAX : INT8_MAX;
    const mpfr_rnd_t rnd = fpu_rounding_mode();
    // The range is judged after rounding: 127.4 stored as a byte to nearest is a valid 127, while
    // 40000 stored as a word becomes 32767 with OPERR. Fractions dropped by mpfr_get_sj set MPFR's
    // inexact flag and so reach INEX2.
    if (mpfr_fits_intmax_p(v, rnd)) {
        const intmax_t i = mpfr_get_sj(v, rnd);
        if (i > hi) {
            cur_exceptions |= FPSR_OPERR;
            return (int32_t)hi;
        }
        if (i < lo) {
            cur_exceptions |= FPSR_OPERR;
            return (int32_t)lo;
        }
        return (int32_t)i;
    }
    // NaNs, infinities and values beyond intmax_t end here and give the limit on the side of their
    // sign.
    cur_exceptions |= FPSR_OPERR;
    return (int32_t)(mpfr_signbit(v) ? lo : hi);
}

void extract_to_packed(mpfr_srcptr v, int kfactor, uint32_t out[3]) {
    const bool neg = mpfr_signbit(v);
    if (mpfr_zero_p(v)) {
        out[0] = neg ? 0x80000000 : 0;
        out[1] = out[2] = 0;
        return;
    }
    if (mpfr_nan_p(v) || mpfr_inf_p(v)) {
        out[0] = neg ? 0xFFFF0000 : 0x7FFF0000;
        out[1] = out[2] = mpfr_nan_p(v) ? 0xFFFFFFFF : 0;
        return;
    }
    // The k-factor is a seven-bit two's complement number, so 0x7F means -1. A positive k counts
    // significant digits; zero or a negative k asks for -k digits after the decimal point.
    int k = kfactor & 0x7F;
    if (k >= 64) k -= 128;
    if (k >= 18) cur_exceptions |= FPSR_OPERR;
    // get_str writes up to 17 digits, a sign and the terminator, and never fewer than 7 bytes.
    char digits[24];
    mpfr_exp_t x;
    int n;
    if (k > 0) {
        n = std::min(k, 17);
    } else {
        // The decimal exponent of the magnitude, exactly: a truncated conversion never carries into the
        // next power of ten. It is only a measure, so it leaves the exception flags alone.
        const mpfr_flags_t saved = mpfr_flags_save();
        mpfr_get_str(digits, &x, 10, 2, v, MPFR_RNDZ);
        mpfr_flags_restore(saved, MPFR_FLAGS_ALL);
        // MPFR places the decimal point before the first digit, so the scientific exponent is one
        // less than x.
        const long ilog = (long)x - 1;
        // For 123.456 and k = -2, ilog is 2 and n is 5, which gives 123.46.
        n = (int)std::clamp(ilog + 1 - k, 1l, 17l);
    }
    // The signed value, so that the directed roundings round the right way.
    mpfr_get_str(digits, &x, 10, n, v, fpu_rounding_mode());
    const char *d = digits + (digits[0] == '-');
    char all[17];
    for (int i = 0; i < 17; i++)
        all[i] = i < n ? d[i] : '0';
    // Taken from the final conversion, not from ilog, because rounding can carry: 9.99 to two
    // digits becomes 10 with an exponent of 1.
    long exp10 = (long)x - 1;
    uint32_t w0 = 0;
    if (exp10 < 0) {
        w0 |= 0x40000000;
        exp10 = -exp10;
    }
    // The format has three regular exponent digits; a fourth goes into bits 15-12 and raises
    // OPERR. An exponent of 4931 is stored as 0x09314000.
    if (exp10 >= 1000) cur_exceptions |= FPSR_OPERR;
    w0 |= (uint32_t)(exp10 % 10) << 16 | (uint32_t)(exp10 / 10 % 10) << 20 |
          (uint32_t)(exp10 / 100 % 10) << 24 | ((uint32_t)(exp10 / 1000) & 0xF) << 12;
    w0 |= all[0] & 0xF;
    uint32_t w1 = 0, w2 = 0;
    for (int i = 1; i <= 8; i++)
        w1 = (w1 << 4) | (all[i] & 0xF);
    for (int i = 9; i <= 16; i++)
        w2 = (w2 << 4) | (all[i] & 0xF);
    if (neg) w0 |= 0x80000000;
    out[0] = w0;
    out[1] = w1;
    out[2] = w2;
}
