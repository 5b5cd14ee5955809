// What the interpreter's parts share: the step's globals, the register rules, the system stack, the
// effective addresses and the handler declarations of the decode tables.
#pragma once

#include "dsp/dsp_core.h"
#include "dsp/dsp_cpu.h"

#include <cstdint>

typedef void (*dsp_emul_t)();

extern uint32_t cur_inst;
extern uint32_t cur_inst_len;
extern bool pc_on_rep;

extern const uint32_t registers_mask[64];

#define DSP_SR (dsp_core->reg[DSP_REG_SR])
#define DSP_REG(n) (dsp_core->reg[(n)])

static constexpr uint64_t MASK56 = 0xFFFFFFFFFFFFFFull;
static constexpr uint64_t BIT55 = 1ull << 55;

// ---- accumulators ----
// A 56-bit value sign-extended to 64 bits.
inline int64_t dsp_sext56(uint64_t v) {
    return ((int64_t)(v << 8)) >> 8;
}
// A 24-bit register as the high word of a 56-bit value, sign-extended, with a zero low word.
inline uint64_t dsp_from24(uint32_t v) {
    return (uint64_t)(((int64_t)((uint64_t)v << 40)) >> 16) & MASK56;
}

// acc 0 is A, 1 is B.
inline uint64_t dsp_acc_get(int acc) {
    const uint32_t *r = dsp_core->reg;
    return ((uint64_t)r[DSP_REG_A2 + acc] << 48) | ((uint64_t)r[DSP_REG_A1 + acc] << 24) |
           r[DSP_REG_A0 + acc];
}
inline void dsp_acc_set(int acc, uint64_t v) {
    uint32_t *r = dsp_core->reg;
    r[DSP_REG_A0 + acc] = (uint32_t)v & 0xFFFFFF;
    r[DSP_REG_A1 + acc] = (uint32_t)(v >> 24) & 0xFFFFFF;
    r[DSP_REG_A2 + acc] = (uint32_t)(v >> 48) & 0xFF;
}

// Whether an accumulator fits a 24-bit move by the limiter's window of the scaling mode.
inline bool dsp_acc_in_range(int acc) {
    const uint32_t *r = dsp_core->reg;
    const uint32_t ext = r[DSP_REG_A2 + acc], hi = r[DSP_REG_A1 + acc];
    uint32_t window, ones;
    switch ((r[DSP_REG_SR] >> DSP_SR_S0) & 3) {
    case 0:
        window = (ext << 1) | (hi >> 23);
        ones = 0x1FF;
        break;
    case 2:
        window = (ext << 2) | (hi >> 22);
        ones = 0x3FF;
        break;
    default:
        window = ext;
        ones = 0xFF;
        break;
    }
    return window == 0 || window == ones;
}

// The limited 24-bit value of an accumulator as a move source; sets L when it limits.
inline uint32_t dsp_limit_acc(int acc) {
    uint32_t *r = dsp_core->reg;
    if (dsp_acc_in_range(acc)) return r[DSP_REG_A1 + acc];
    r[DSP_REG_SR] |= 1 << DSP_SR_L;
    return (r[DSP_REG_A2 + acc] & 0x80) ? 0x800000 : 0x7FFFFF;
}

// Move source rule.
inline uint32_t dsp_pm_read_reg(uint32_t n) {
    if (n == DSP_REG_A || n == DSP_REG_B) return dsp_limit_acc(n - DSP_REG_A);
    return dsp_core->reg[n];
}

// A 24-bit move into a whole accumulator: the high word, sign-extended, with a zero low word.
inline void dsp_write_acc(int acc, uint32_t value) {
    uint32_t *r = dsp_core->reg;
    value &= 0xFFFFFF;
    r[DSP_REG_A2 + acc] = (value & 0x800000) ? 0xFF : 0;
    r[DSP_REG_A1 + acc] = value;
    r[DSP_REG_A0 + acc] = 0;
}

// Move destination rule, written at once (non-parallel instructions).
inline void dsp_write_reg(uint32_t n, uint32_t value) {
    if (n == DSP_REG_A || n == DSP_REG_B)
        dsp_write_acc(n - DSP_REG_A, value);
    else
        dsp_core->reg[n] = value & registers_mask[n];
}

// ---- system stack ----
// A push at SP 15 or above (a counter set past the 15 levels by MOVEC) pauses and pushes nothing; a pop
// at SP 0 pauses and pops nothing. The entries are addressed by SSH and SSL, which MOVEC can also set
// past 15: an index outside 1-15 reads 0 and writes nothing, so no access leaves the 15 levels.
bool dsp_stack_push(uint32_t hi, uint32_t lo);
bool dsp_stack_pop(uint32_t *hi, uint32_t *lo);
// Leaves a DO loop: SR, then LA and LC, from the stack (ENDDO and the loop's last pass).
void dsp_enddo();
inline uint32_t dsp_stack_top_ssh() {
    const uint32_t i = dsp_core->reg[DSP_REG_SSH];
    return (i >= 1 && i <= 15) ? dsp_core->ssh_stack[i] : 0;
}

// ---- effective addresses ----
int dsp_calc_ea(uint32_t ea_mode, uint32_t *result);
// Rn updated by a signed offset under its modifier Mn: linear and modulo inline, reverse carry (and
// the modifiers that change nothing) out of line.
void dsp_update_rn_modifier(uint32_t n, int32_t offset);
inline void dsp_update_rn(uint32_t n, int32_t offset) {
    uint32_t *r = dsp_core->reg;
    const uint32_t m = r[DSP_REG_M0 + n] & 0xFFFF;
    if (m == 0xFFFF) {
        r[DSP_REG_R0 + n] = (uint32_t)(r[DSP_REG_R0 + n] + offset) & 0xFFFF;
    } else if (m - 1 < 0x7FFF) {
        // Modulo m + 1 in a buffer aligned to the power of two above it. An offset that is a multiple
        // of that power moves to the same place that many buffers on (multiple wrap-around); any other
        // wraps once inside the buffer, so an offset equal to the modulus leaves Rn where it was.
        const uint32_t rn = r[DSP_REG_R0 + n];
        const int32_t p = 1 << (32 - __builtin_clz(m));
        const int32_t lo = (int32_t)(rn & ~(uint32_t)(p - 1));
        int32_t v = (int32_t)rn + offset;
        if (offset & (p - 1)) {
            if (v > lo + (int32_t)m)
                v -= (int32_t)m + 1;
            else if (v < lo)
                v += (int32_t)m + 1;
        }
        r[DSP_REG_R0 + n] = (uint32_t)v & 0xFFFF;
    } else {
        dsp_update_rn_modifier(n, offset);
    }
}

// Rn updated by +1 or -1: the same results as dsp_update_rn, with the modulo wrap decided on Rn's
// position in its buffer (its low bits below the power of two above the modulus).
inline void dsp_update_rn_step(uint32_t n, bool down) {
    uint32_t *r = dsp_core->reg;
    const uint32_t m = r[DSP_REG_M0 + n] & 0xFFFF;
    const uint32_t rn = r[DSP_REG_R0 + n];
    if (m == 0xFFFF) {
        r[DSP_REG_R0 + n] = (rn + (down ? 0xFFFF : 1)) & 0xFFFF;
    } else if (m - 1 < 0x7FFF) {
        const uint32_t low = rn & (0xFFFFFFFFu >> __builtin_clz(m));
        uint32_t v;
        if (!down)
            v = low >= m ? rn - m : rn + 1;
        else
            v = low == 0 ? rn + m : low >= m + 2 ? rn - m - 2 : rn - 1;
        r[DSP_REG_R0 + n] = v & 0xFFFF;
    } else {
        dsp_update_rn_modifier(n, down ? -1 : 1);
    }
}

// ---- arithmetic helpers ----
// Convergent rounding of a 56-bit value by the scaling mode of sr.
uint64_t dsp_rnd56(uint64_t value, uint32_t sr);

// E, U, N and Z of a 56-bit result, by the scaling mode (E and U unchanged in mode 3). The limiter's
// window starts at bit 47 (mode 0), 48 (mode 1) or 46 (mode 2) and runs to bit 55: E is clear when the
// sign-extended value shifted down to that bit is 0 or -1; U is set when the window's lowest bit and
// the one below it are equal.
inline uint32_t dsp_eunz(uint32_t sr, uint64_t v) {
    sr &= ~((1u << DSP_SR_N) | (1u << DSP_SR_Z));
    sr |= (uint32_t)(v >> 52) & (1u << DSP_SR_N); // bit 55 to bit 3
    if (v == 0) sr |= 1u << DSP_SR_Z;
    const uint32_t s = (sr >> DSP_SR_S0) & 3;
    if (s == 3) return sr;
    static constexpr uint8_t below_window[3] = {46, 47, 45};
    const int64_t below = dsp_sext56(v) >> below_window[s];
    const int64_t window = below >> 1;
    sr &= ~((1u << DSP_SR_E) | (1u << DSP_SR_U));
    if ((uint64_t)(window + 1) > 1) sr |= 1u << DSP_SR_E;
    if (!((below ^ window) & 1)) sr |= 1u << DSP_SR_U;
    return sr;
}

// The source registers by JJ (bits 4-5) of the logic operations and DIV.
inline constexpr uint32_t registers_jj[4] = {DSP_REG_X0, DSP_REG_Y0, DSP_REG_X1, DSP_REG_Y1};

// The multiplier pairs by QQQ (bits 4-6).
inline constexpr uint32_t registers_mpy[8][2] = {
    {DSP_REG_X0, DSP_REG_X0}, {DSP_REG_Y0, DSP_REG_Y0}, {DSP_REG_X1, DSP_REG_X0}, {DSP_REG_Y1, DSP_REG_Y0},
    {DSP_REG_X0, DSP_REG_Y1}, {DSP_REG_Y0, DSP_REG_X0}, {DSP_REG_X1, DSP_REG_Y0}, {DSP_REG_Y1, DSP_REG_X1},
};

// The signed product of the instruction's pair, negated when bit 2 is set: at most 2^47 in magnitude.
inline int64_t dsp_product(uint32_t inst) {
    const uint32_t *q = registers_mpy[(inst >> 4) & 7];
    const uint32_t *r = dsp_core->reg;
    const int64_t a = ((int32_t)(r[q[0]] << 8)) >> 8, b = ((int32_t)(r[q[1]] << 8)) >> 8;
    const int64_t p = a * b * 2;
    return (inst & 4) ? -p : p;
}

// An accumulator as a signed 64-bit value.
inline int64_t dsp_acc_signed(int acc) {
    const uint32_t *r = dsp_core->reg;
    return (int64_t)((uint64_t)(int64_t)(int8_t)r[DSP_REG_A2 + acc] << 48) |
           ((int64_t)r[DSP_REG_A1 + acc] << 24) | r[DSP_REG_A0 + acc];
}

// MAC (MACR with round) of the word inst. The sum of a 56-bit accumulator and a product fits 64 bits;
// it overflows 56 bits when it does not survive sign extension from bit 55. L is set with V.
template <bool round = false> inline void dsp_mac_op(uint32_t inst) {
    const int d = (inst >> 3) & 1;
    const int64_t sum = dsp_acc_signed(d) + dsp_product(inst);
    uint64_t r = (uint64_t)sum & MASK56;
    const bool overflow = dsp_sext56(r) != sum;
    if (round) r = dsp_rnd56(r, dsp_core->reg[DSP_REG_SR]);
    dsp_acc_set(d, r);
    uint32_t sr = dsp_eunz(dsp_core->reg[DSP_REG_SR], r) & ~(1u << DSP_SR_V);
    if (overflow) sr |= (1u << DSP_SR_V) | (1u << DSP_SR_L);
    dsp_core->reg[DSP_REG_SR] = sr;
}

// An idle point of a DSP program (JMP to itself, the JCLR host-flag loops, WAIT, STOP): parks the
// thread, unless an interrupt is due at the end of this step, which is then taken instead.
inline void dsp_idle_pause() {
    if (!dsp_interrupt_due()) dsp_pause();
}

// ---- handlers ----
void dsp_undefined();
void dsp_move();

// Arithmetic (parallel-move instructions).
void dsp_mpy();
void dsp_mpyr();
void dsp_mac();
void dsp_macr();
void dsp_add();
void dsp_sub();
void dsp_cmp();
void dsp_cmpm();
void dsp_addr();
void dsp_subr();
void dsp_addl();
void dsp_subl();
void dsp_adc();
void dsp_sbc();
void dsp_tfr();
void dsp_tst();
void dsp_and();
void dsp_or();
void dsp_eor();
void dsp_not();
void dsp_lsl();
void dsp_lsr();
void dsp_rol();
void dsp_ror();
void dsp_asl();
void dsp_asr();
void dsp_abs();
void dsp_neg();
void dsp_clr();
void dsp_rnd();

// Non-parallel instructions (first-level table entries).
void opcode8h_0();
void opcode8h_1();
void dsp_tcc();
void opcode8h_4();
void dsp_movec();
void opcode8h_6();
void dsp_movem();
void opcode8h_8();
void opcode8h_a();
void opcode8h_b();
void dsp_jmp();
void dsp_jsr();
void dsp_jcc();
void dsp_jscc();
