// DSP56001 data-ALU operations of the parallel-move instructions. An accumulator is handled as one
// 56-bit value in a 64-bit integer and stored back cut into its three parts.
#include "dsp/dsp_internal.h"

// Handlers here take destination and source from bits of cur_inst, compute, then write the
// accumulator and the condition codes in DSP_SR. Whole-accumulator operations work on unsigned
// 56-bit patterns: operands come from dsp_acc_get or a source helper, and add56 or sub56 yields
// the result with its carry and overflow. dsp_eunz then turns the old SR and the result into a new
// SR, over which with_v and with_c lay V and C. Logic operations, one-bit logical shifts and
// rotates instead touch just the 24-bit high word, through d1 and store_d1.
enum : uint32_t {
    C = 1u << DSP_SR_C,
    V = 1u << DSP_SR_V,
    Z = 1u << DSP_SR_Z,
    N = 1u << DSP_SR_N,
    U = 1u << DSP_SR_U,
    E = 1u << DSP_SR_E,
    L = 1u << DSP_SR_L,
};

// Bit 3 picks the destination: 0 is A, 1 is B. XOR with 1 therefore names the other accumulator.
static inline int dest_acc() {
    return (cur_inst >> 3) & 1;
}

// A 48-bit pair (high, low), sign-extended.
static inline uint64_t from48(uint32_t hi, uint32_t lo) {
    // Shifting up by 16 brings bit 47 to bit 63, so the arithmetic shift back copies the sign into
    // bits 48-55. High 0x800000 with low 0 gives 0xFF800000000000.
    return (uint64_t)(((int64_t)((((uint64_t)hi << 24) | lo) << 16)) >> 16) & MASK56;
}

// The source by JJJ (bits 4-6): 0 and 1 the other accumulator, 2 X, 3 Y, 4-7 x0, y0, x1, y1.
static inline uint64_t source_jjj() {
    const uint32_t *r = dsp_core->reg;
    switch ((cur_inst >> 4) & 7) {
    case 0:
    case 1:
        return dsp_acc_get(dest_acc() ^ 1);
    case 2:
        return from48(r[DSP_REG_X1], r[DSP_REG_X0]);
    case 3:
        return from48(r[DSP_REG_Y1], r[DSP_REG_Y0]);
    case 4:
        return dsp_from24(r[DSP_REG_X0]);
    case 5:
        return dsp_from24(r[DSP_REG_Y0]);
    case 6:
        return dsp_from24(r[DSP_REG_X1]);
    default:
        return dsp_from24(r[DSP_REG_Y1]);
    }
}

// L is sticky: an overflow sets it together with V, but a result without overflow clears V alone.
static inline uint32_t with_v(uint32_t sr, bool v) {
    sr &= ~V;
    if (v) sr |= V | L;
    return sr;
}
static inline uint32_t with_c(uint32_t sr, bool c) {
    return c ? (sr | C) : (sr & ~C);
}

// Both operands must already be masked to 56 bits, as the carry is read from bit 56 of the raw
// sum. Overflow means that both operands have the same sign and the result has the other.
static inline uint64_t add56(uint64_t d, uint64_t s, bool *carry, bool *overflow) {
    const uint64_t r = (d + s) & MASK56;
    *carry = ((d + s) >> 56) & 1;
    *overflow = ((d ^ r) & (s ^ r) & BIT55) != 0;
    return r;
}
// The borrow is an unsigned compare, so it also needs masked operands. Overflow needs operands of
// different sign and a result whose sign differs from d.
static inline uint64_t sub56(uint64_t d, uint64_t s, bool *borrow, bool *overflow) {
    const uint64_t r = (d - s) & MASK56;
    *borrow = s > d;
    *overflow = ((d ^ s) & (d ^ r) & BIT55) != 0;
    return r;
}
// The most negative value, BIT55 alone, has no positive counterpart and comes back unchanged;
// dsp_abs reports that case as overflow.
static inline uint64_t abs56(uint64_t v) {
    return (v & BIT55) ? (0 - v) & MASK56 : v;
}

// Rounds to nearest, ties to even, at a position chosen by the two scaling bits of sr: bit 24 for
// 0, bit 23 for 2, bit 25 otherwise. The final mask drops a carry out of bit 55.
uint64_t dsp_rnd56(uint64_t v, uint32_t sr) {
    switch ((sr >> DSP_SR_S0) & 3) {
    case 0:
        v += 0x800000;
        // Low bits that are zero after adding the half mean an exact tie, so bit 24 is forced
        // even: 0x0800000 becomes 0x1000000 and then 0, while 0x1800000 becomes 0x2000000 and
        // stays.
        if ((v & 0xFFFFFF) == 0) v &= ~(1ull << 24);
        v &= ~0xFFFFFFull;
        break;
    case 2:
        v += 0x400000;
        // A tie here clears bit 23 as well: 0x400000 rounds to 0, 0xC00000 to 0x1000000.
        if ((v & 0x7FFFFF) == 0)
            v &= ~0xFFFFFFull;
        else
            v &= ~0x7FFFFFull;
        break;
    default: {
        // The tie test must precede the addition, which flips bit 24. On a tie bit 25 is cleared
        // too: 0x1000000 rounds to 0, 0x3000000 to 0x4000000.
        const bool low_zero = (v & 0xFFFFFF) == 0, odd = (v >> 24) & 1;
        v += 1ull << 24;
        if (low_zero && odd) v &= ~(3ull << 24);
        v &= ~((1ull << 24) | 0xFFFFFFull);
        break;
    }
    }
    return v & MASK56;
}

// ---- multiply ----

// The instruction word is read once into a local: the stores through the register array would
// otherwise make the compiler read the global again.
template <bool round> static inline void mpy_op() {
    const uint32_t inst = cur_inst;
    uint64_t p = (uint64_t)dsp_product(inst) & MASK56;
    // Rounding comes before the store and the flags, so both see the rounded product.
    if (round) p = dsp_rnd56(p, DSP_SR);
    dsp_acc_set((inst >> 3) & 1, p);
    DSP_SR = with_v(dsp_eunz(DSP_SR, p), false);
}

void dsp_mpy() {
    mpy_op<false>();
}
void dsp_mpyr() {
    mpy_op<true>();
}
void dsp_mac() {
    dsp_mac_op(cur_inst);
}
void dsp_macr() {
    dsp_mac_op<true>(cur_inst);
}

// ---- add and subtract ----

static inline void store_arith(int d, uint64_t r, bool c, bool v) {
    dsp_acc_set(d, r);
    DSP_SR = with_c(with_v(dsp_eunz(DSP_SR, r), v), c);
}

void dsp_add() {
    bool c, v;
    const int d = dest_acc();
    const uint64_t r = add56(dsp_acc_get(d), source_jjj(), &c, &v);
    store_arith(d, r, c, v);
}

void dsp_sub() {
    bool c, v;
    const int d = dest_acc();
    const uint64_t r = sub56(dsp_acc_get(d), source_jjj(), &c, &v);
    store_arith(d, r, c, v);
}

// A subtraction whose result goes into the flags alone; the accumulator keeps its value.
void dsp_cmp() {
    bool c, v;
    const uint64_t r = sub56(dsp_acc_get(dest_acc()), source_jjj(), &c, &v);
    DSP_SR = with_c(with_v(dsp_eunz(DSP_SR, r), v), c);
}

// Compares magnitudes: both operands pass through abs56 before the subtraction.
void dsp_cmpm() {
    bool c, v;
    const uint64_t r = sub56(abs56(dsp_acc_get(dest_acc())), abs56(source_jjj()), &c, &v);
    DSP_SR = with_c(with_v(dsp_eunz(DSP_SR, r), v), c);
}

// ADDR and SUBR: D shifted right one place, then the other accumulator added or taken; C also takes
// the bit shifted out.
template <bool sub> static inline void shift_right_arith() {
    bool c, v;
    const int d = dest_acc();
    const uint64_t old = dsp_acc_get(d);
    // The sign extension makes the right shift arithmetic, so bit 55 is repeated; the mask then
    // restores the 56-bit form.
    const uint64_t shifted = (uint64_t)(dsp_sext56(old) >> 1) & MASK56;
    const uint64_t s = dsp_acc_get(d ^ 1);
    const uint64_t r = sub ? sub56(shifted, s, &c, &v) : add56(shifted, s, &c, &v);
    store_arith(d, r, c || (old & 1), v);
}

// ADDL and SUBL: D shifted left one place, then the other accumulator added or taken; C and V also
// take the bit shifted out and a change of bit 55 by the shift.
template <bool sub> static inline void shift_left_arith() {
    bool c, v;
    const int d = dest_acc();
    const uint64_t old = dsp_acc_get(d);
    const uint64_t shifted = (old << 1) & MASK56;
    const uint64_t s = dsp_acc_get(d ^ 1);
    const uint64_t r = sub ? sub56(shifted, s, &c, &v) : add56(shifted, s, &c, &v);
    // The shift moves bit 54 into bit 55, so the sign changes exactly when these two bits differ.
    const bool changed = ((old >> 55) ^ (old >> 54)) & 1;
    store_arith(d, r, c || (old & BIT55), v || changed);
}

void dsp_addr() {
    shift_right_arith<false>();
}
void dsp_subr() {
    shift_right_arith<true>();
}
void dsp_addl() {
    shift_left_arith<false>();
}
void dsp_subl() {
    shift_left_arith<true>();
}

// Bit 4 selects the pair: 0 is X, 1 is Y.
static inline uint64_t source_xy48() {
    const uint32_t *r = dsp_core->reg;
    return (cur_inst & 0x10) ? from48(r[DSP_REG_Y1], r[DSP_REG_Y0]) : from48(r[DSP_REG_X1], r[DSP_REG_X0]);
}

void dsp_adc() {
    bool c, v;
    const int d = dest_acc();
    uint64_t r = add56(dsp_acc_get(d), source_xy48(), &c, &v);
    // The carry-in is added as a second step, with its own carry and overflow tests made on r
    // before the increment: all ones wraps to 0, and the largest positive value turns negative.
    // DSP_SR still holds the incoming C because store_arith runs last.
    if (DSP_SR & C) {
        c = c || r == MASK56;
        v = v || r == (BIT55 - 1);
        r = (r + 1) & MASK56;
    }
    store_arith(d, r, c, v);
}

void dsp_sbc() {
    bool c, v;
    const int d = dest_acc();
    uint64_t r = sub56(dsp_acc_get(d), source_xy48(), &c, &v);
    if (DSP_SR & C) {
        // Taking 1 from 0 borrows, and taking 1 from the most negative value overflows to the
        // largest positive one.
        c = c || r == 0;
        v = v || r == BIT55;
        r = (r - 1) & MASK56;
    }
    store_arith(d, r, c, v);
}

// ---- transfers and tests ----

void dsp_tfr() {
    // A plain copy that does no flag work of its own.
    dsp_acc_set(dest_acc(), source_jjj());
}

void dsp_tst() {
    DSP_SR = with_v(dsp_eunz(DSP_SR, dsp_acc_get(dest_acc())), false);
}

// ---- logic, shifts and rotates on the high word ----

static inline void store_d1(uint32_t d1, uint32_t sr) {
    d1 &= 0xFFFFFF;
    dsp_core->reg[DSP_REG_A1 + dest_acc()] = d1;
    sr &= ~(N | Z | V);
    if (d1 & 0x800000) sr |= N;
    if (d1 == 0) sr |= Z;
    DSP_SR = sr;
}

static inline uint32_t logic_source() {
    return dsp_core->reg[registers_jj[(cur_inst >> 4) & 3]];
}
static inline uint32_t d1() {
    return dsp_core->reg[DSP_REG_A1 + dest_acc()];
}

void dsp_and() {
    store_d1(d1() & logic_source(), DSP_SR);
}
void dsp_or() {
    store_d1(d1() | logic_source(), DSP_SR);
}
void dsp_eor() {
    store_d1(d1() ^ logic_source(), DSP_SR);
}
void dsp_not() {
    store_d1(~d1(), DSP_SR);
}
void dsp_lsl() {
    const uint32_t v = d1();
    store_d1(v << 1, with_c(DSP_SR, v & 0x800000));
}
void dsp_lsr() {
    const uint32_t v = d1();
    store_d1(v >> 1, with_c(DSP_SR, v & 1));
}
void dsp_rol() {
    const uint32_t v = d1();
    // The old C is taken as the incoming bit before with_c replaces it with the bit rotated out.
    // With C clear, 0x800001 becomes 0x000002 and sets C.
    const uint32_t in = DSP_SR & C;
    store_d1((v << 1) | in, with_c(DSP_SR, v & 0x800000));
}
void dsp_ror() {
    const uint32_t v = d1();
    const uint32_t in = (DSP_SR & C) ? 0x800000 : 0;
    store_d1((v >> 1) | in, with_c(DSP_SR, v & 1));
}

// ---- whole-accumulator shifts and the rest ----

void dsp_asl() {
    const int d = dest_acc();
    const uint64_t old = dsp_acc_get(d);
    const uint64_t r = (old << 1) & MASK56;
    dsp_acc_set(d, r);
    // V reports a sign change and C the bit shifted out, both from the old value: 0x40000000000000
    // becomes 0x80000000000000 with V set and C clear.
    DSP_SR = with_c(with_v(dsp_eunz(DSP_SR, r), ((old >> 55) ^ (old >> 54)) & 1), old & BIT55);
}

void dsp_asr() {
    const int d = dest_acc();
    const uint64_t old = dsp_acc_get(d);
    const uint64_t r = (uint64_t)(dsp_sext56(old) >> 1) & MASK56;
    dsp_acc_set(d, r);
    // V is cleared because an arithmetic right shift cannot change the sign.
    DSP_SR = with_c(with_v(dsp_eunz(DSP_SR, r), false), old & 1);
}

void dsp_abs() {
    const int d = dest_acc();
    const uint64_t old = dsp_acc_get(d);
    const uint64_t r = abs56(old);
    dsp_acc_set(d, r);
    DSP_SR = with_v(dsp_eunz(DSP_SR, r), old == BIT55);
}

void dsp_neg() {
    const int d = dest_acc();
    const uint64_t old = dsp_acc_get(d);
    const uint64_t r = (0 - old) & MASK56;
    dsp_acc_set(d, r);
    // Negating BIT55 alone gives the same pattern again, hence the overflow test on the old value.
    DSP_SR = with_v(dsp_eunz(DSP_SR, r), old == BIT55);
}

void dsp_clr() {
    dsp_acc_set(dest_acc(), 0);
    // The flags of a zero result are known beforehand and set directly; C and L keep their values.
    DSP_SR = (DSP_SR & ~(E | N | V)) | U | Z;
}

void dsp_rnd() {
    const int d = dest_acc();
    const uint64_t r = dsp_rnd56(dsp_acc_get(d), DSP_SR);
    dsp_acc_set(d, r);
    DSP_SR = dsp_eunz(DSP_SR, r);
}
