// DSP56001 interpreter: the step, the first-level decode tables, REP and DO-loop ends, the system stack,
// interrupts, the parallel-move classes and the effective addresses.
#include "dsp/dsp_cpu.h"

#include "dsp/dsp_internal.h"

#include <cstdio>

uint32_t cur_inst;
uint32_t cur_inst_len;
bool pc_on_rep;

// Pending parallel-move writes: two halves of at most three entries each.
static uint32_t tmp_parmove_len[2];
static uint32_t tmp_parmove_type[2]; // 0 register, 1 memory
static uint32_t tmp_parmove_space[2];
static uint32_t tmp_parmove_dest[2][3];
static uint32_t tmp_parmove_src[2][3];

// clang-format off
const uint32_t registers_mask[64] = {
    0, 0, 0, 0,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, // x0 x1 y0 y1
    0xFFFFFF, 0xFFFFFF, 0xFF, 0xFF,         // a0 b0 a2 b2
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, // a1 b1 a b
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, // r0-r7
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, // n0-n7
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, // m0-m7
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, // 48 (the LC saved by REP) to 56
    0xFFFF, 0xFF, 0x3F, 0x3F, 0x3F, 0xFFFF, 0xFFFF, // sr omr sp ssh ssl la lc
};
// clang-format on

static inline void parmove_commit();
static void dsp_pm_0();
static void dsp_pm_1();
static void dsp_pm_2();
static void dsp_pm_3();
static void dsp_pm_4();
static void dsp_pm_5();

static const dsp_emul_t opcodes8h[16] = {
    opcode8h_0, opcode8h_1, dsp_tcc,    dsp_tcc,    opcode8h_4, dsp_movec, opcode8h_6, dsp_movem,
    opcode8h_8, opcode8h_8, opcode8h_a, opcode8h_b, dsp_jmp,    dsp_jsr,   dsp_jcc,    dsp_jscc,
};

// Classes 0-7 by bits 20-23; the X:Y: moves (class 8, bit 23 set) are carried out by xy_move_step.
static const dsp_emul_t opcodes_parmove[8] = {
    dsp_pm_0, dsp_pm_1, dsp_pm_2, dsp_pm_3, dsp_pm_4, dsp_pm_5, dsp_pm_5, dsp_pm_5,
};

// clang-format off
static constexpr dsp_emul_t opcodes_alu003f[64] = {
    // JJJ 0
    dsp_move, dsp_tfr, dsp_addr, dsp_tst, dsp_undefined, dsp_cmp, dsp_subr, dsp_cmpm,
    dsp_undefined, dsp_tfr, dsp_addr, dsp_tst, dsp_undefined, dsp_cmp, dsp_subr, dsp_cmpm,
    // JJJ 1
    dsp_add, dsp_rnd, dsp_addl, dsp_clr, dsp_sub, dsp_undefined, dsp_subl, dsp_not,
    dsp_add, dsp_rnd, dsp_addl, dsp_clr, dsp_sub, dsp_undefined, dsp_subl, dsp_not,
    // JJJ 2
    dsp_add, dsp_adc, dsp_asr, dsp_lsr, dsp_sub, dsp_sbc, dsp_abs, dsp_ror,
    dsp_add, dsp_adc, dsp_asr, dsp_lsr, dsp_sub, dsp_sbc, dsp_abs, dsp_ror,
    // JJJ 3
    dsp_add, dsp_adc, dsp_asl, dsp_lsl, dsp_sub, dsp_sbc, dsp_neg, dsp_rol,
    dsp_add, dsp_adc, dsp_asl, dsp_lsl, dsp_sub, dsp_sbc, dsp_neg, dsp_rol,
};
static constexpr dsp_emul_t opcodes_alu407f[16] = {
    dsp_add, dsp_tfr, dsp_or, dsp_eor, dsp_sub, dsp_cmp, dsp_and, dsp_cmpm,
    dsp_add, dsp_tfr, dsp_or, dsp_eor, dsp_sub, dsp_cmp, dsp_and, dsp_cmpm,
};
static constexpr dsp_emul_t opcodes_alu80ff[4] = {dsp_mpy, dsp_mpyr, dsp_mac, dsp_macr};
// clang-format on

// The arithmetic operation of every low byte in one table, filled from the three above at build time.
struct AluTable {
    dsp_emul_t op[256];
    constexpr AluTable() : op() {
        for (uint32_t low = 0; low < 256; low++)
            op[low] = low < 0x40 ? opcodes_alu003f[low]
                      : low < 0x80 ? opcodes_alu407f[low & 0xF]
                                   : opcodes_alu80ff[low & 3];
    }
};
static constexpr AluTable alu_table;

void dsp_move() {}

void dsp_undefined() {
    dsp_core_state *s = dsp_core;
    if (s->undefined_pc != s->pc || s->undefined_inst != cur_inst) {
        fprintf(stderr, "Dsp: 0x%04x: 0x%06x unknown instruction\n", s->pc, cur_inst);
        s->undefined_pc = s->pc;
        s->undefined_inst = cur_inst;
    }
    cur_inst_len = 0;
    // The word runs again at the next step; an idle DSP parks instead of spinning on it.
    dsp_idle_pause();
}

// ---- system stack ----

bool dsp_stack_push(uint32_t hi, uint32_t lo) {
    uint32_t *r = dsp_core->reg;
    if (r[DSP_REG_SP] >= 15) {
        dsp_pause();
        return false;
    }
    r[DSP_REG_SP]++;
    r[DSP_REG_SSH] = (r[DSP_REG_SSH] + 1) & 0xFF;
    r[DSP_REG_SSL] = (r[DSP_REG_SSL] + 1) & 0xFF;
    if (r[DSP_REG_SSH] >= 1 && r[DSP_REG_SSH] <= 15) dsp_core->ssh_stack[r[DSP_REG_SSH]] = (uint16_t)hi;
    if (r[DSP_REG_SSL] >= 1 && r[DSP_REG_SSL] <= 15) dsp_core->ssl_stack[r[DSP_REG_SSL]] = (uint16_t)lo;
    return true;
}

bool dsp_stack_pop(uint32_t *hi, uint32_t *lo) {
    uint32_t *r = dsp_core->reg;
    if (r[DSP_REG_SP] == 0) {
        dsp_pause();
        return false;
    }
    const uint32_t h = r[DSP_REG_SSH], l = r[DSP_REG_SSL];
    *hi = (h >= 1 && h <= 15) ? dsp_core->ssh_stack[h] : 0;
    *lo = (l >= 1 && l <= 15) ? dsp_core->ssl_stack[l] : 0;
    r[DSP_REG_SP]--;
    r[DSP_REG_SSH] = (h - 1) & 0xFF;
    r[DSP_REG_SSL] = (l - 1) & 0xFF;
    return true;
}

// ---- interrupts ----

static inline int ssi_source(bool take) {
    uint32_t *p = dsp_core->periph_regs[DSP_SPACE_X];
    const uint32_t crb = p[DSP_SSI_CRB], sr = p[DSP_SSI_SR];
    if (crb & (1 << 15)) {
        if ((sr & 0xA0) == 0x80) return 0x0C;
        if ((sr & 0xA0) == 0xA0) {
            if (take) p[DSP_SSI_SR] &= ~0x20u;
            return 0x0E;
        }
    }
    if (crb & (1 << 14)) {
        if ((sr & 0x50) == 0x40) return 0x10;
        if ((sr & 0x50) == 0x50) {
            if (take) p[DSP_SSI_SR] &= ~0x10u;
            return 0x12;
        }
    }
    return -1;
}

static inline int host_source(uint32_t hcr, uint32_t hsr) {
    if ((hcr & (1 << DSP_HCR_HCIE)) && (hsr & (1 << DSP_HSR_HCP))) return 0; // vector from CVR
    if ((hcr & (1 << DSP_HCR_HRIE)) && (hsr & (1 << DSP_HSR_HRDF))) return 0x20;
    if ((hcr & (1 << DSP_HCR_HTIE)) && (hsr & (1 << DSP_HSR_HTDE))) return 0x22;
    return -1;
}

static inline uint32_t raised_mask(uint32_t level) {
    return level >= 2 ? 3 : level + 1;
}

// The host-port interrupt sources: the new interrupt mask with irq_vector set, or 99 when none is due.
static int dsp_hi_interrupts() {
    dsp_core_state *s = dsp_core;
    const uint32_t hcr = s->periph_regs[DSP_SPACE_X][DSP_HOST_HCR];
    const int source = host_source(hcr, s->hsr.load(std::memory_order_relaxed));
    if (source < 0) return 99;
    const uint32_t level = (s->periph_regs[DSP_SPACE_X][DSP_IPR] >> 10) & 3;
    if (source == 0) {
        s->lock_hook(s);
        s->irq_vector = 2 * (s->host_regs[CPU_HOST_CVR] & 0x1F);
        s->hsr.fetch_and(~(1u << DSP_HSR_HCP));
        s->host_regs[CPU_HOST_CVR] &= 0x7F;
        s->unlock_hook(s);
    } else {
        // HRDF and HTDE stay as they are: only the DSP's HRX read and HTX write change them, so a word
        // that arrives before the handler reads HRX waits instead of overwriting the unread one.
        s->irq_vector = (uint32_t)source;
    }
    return (int)raised_mask(level);
}

bool dsp_interrupt_due() {
    dsp_core_state *s = dsp_core;
    if (s->rep_active || s->irq_state == 1) return false;
    const uint32_t sr = s->reg[DSP_REG_SR];
    if (sr & (1 << DSP_SR_T)) return true;
    if (s->swi_pending) return true;
    const uint32_t mask = (sr >> DSP_SR_I0) & 3;
    if (mask == 3) return false;
    const uint32_t ipr = s->periph_regs[DSP_SPACE_X][DSP_IPR];
    const uint32_t hl = (ipr >> 10) & 3, sl = (ipr >> 12) & 3;
    if (sl >= mask && ssi_source(false) >= 0) return true;
    if (hl >= mask &&
        host_source(s->periph_regs[DSP_SPACE_X][DSP_HOST_HCR], s->hsr.load(std::memory_order_relaxed)) >= 0)
        return true;
    return false;
}

static inline bool is_jsr(uint32_t w) {
    const uint32_t hi = w >> 16;
    return hi == 0x0D || (hi == 0x0B && (w & 0xC000) == 0xC000 && ((w >> 5) & 7) == 4);
}

static void dsp_interrupts() {
    dsp_core_state *s = dsp_core;
    if (s->irq_state == 1) {
        if (s->pc >= s->irq_vector + 2) {
            if (s->pc == s->irq_vector + 2) s->pc = (uint16_t)s->irq_return_pc;
            s->irq_state = 0;
            s->irq_vector = s->irq_return_pc = 0xFFFFFFFF;
        }
        return;
    }
    uint32_t *r = s->reg;
    uint32_t ipl = 0xFFFFFFFF, iph = 0xFFFFFFFF;
    int new_mask;
    if (r[DSP_REG_SR] & (1 << DSP_SR_T)) {
        s->irq_vector = 0x04;
        new_mask = 3;
    } else if (s->swi_pending) {
        s->swi_pending = 0;
        s->irq_vector = 0x06;
        new_mask = 3;
    } else {
        const uint32_t mask = (r[DSP_REG_SR] >> DSP_SR_I0) & 3;
        if (mask == 3) return;
        const uint32_t hcr = s->periph_regs[DSP_SPACE_X][DSP_HOST_HCR];
        const uint32_t ipr = s->periph_regs[DSP_SPACE_X][DSP_IPR];
        // The per-step test: plain loads, no lock, nothing taken.
        const bool host_due = host_source(hcr, s->hsr.load(std::memory_order_relaxed)) >= 0;
        const bool ssi_due = ssi_source(false) >= 0;
        if (!host_due && !ssi_due) return;
        const uint32_t hl = (ipr >> 10) & 3, sl = (ipr >> 12) & 3;
        ipl = mask;
        iph = hl;
        new_mask = 99;
        auto try_ssi = [&]() {
            if (sl >= mask && ssi_due) {
                s->irq_vector = (uint32_t)ssi_source(true);
                new_mask = (int)raised_mask(sl);
            }
        };
        auto try_host = [&]() {
            if (hl >= mask && host_due) new_mask = dsp_hi_interrupts();
        };
        if (hl < sl) {
            try_ssi();
            if (new_mask == 99) try_host();
        } else {
            try_host();
            if (new_mask == 99) try_ssi();
        }
        if (new_mask == 99) return;
    }

    fprintf(stderr, "Dsp: IPL: %08x    IPH_HI: %08x \n", ipl, iph);
    const uint32_t v = s->irq_vector;
    if (!is_jsr(dsp_read_p(v)) && !is_jsr(dsp_read_p((v + 1) & 0xFFFF))) {
        s->irq_state = 1;
        s->irq_return_pc = s->pc;
        s->pc = (uint16_t)v;
        return;
    }
    s->irq_state = 2;
    dsp_stack_push(s->pc, r[DSP_REG_SR]);
    r[DSP_REG_SR] = (r[DSP_REG_SR] & 0x50FF) | ((uint32_t)new_mask << DSP_SR_I0);
    s->pc = (uint16_t)v;
    s->irq_vector = s->irq_return_pc = 0xFFFFFFFF;
}

// ---- the step ----

template <bool mac> static inline void xy_move_step(uint32_t inst, dsp_emul_t alu);

void dsp56k_execute_instruction() {
    dsp_core_state *s = dsp_core;
    uint32_t *r = s->reg;
    const uint32_t inst = dsp_read_p(s->pc) & 0xFFFFFF;
    cur_inst = inst;
    cur_inst_len = 1;
    s->steps.store(s->steps.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    if (inst >= 0x100000 || (inst & 0xFE4000) == 0x080000) {
        const dsp_emul_t alu = alu_table.op[inst & 0xFF];
        if (alu == dsp_undefined) {
            // The move is not performed either, so a word that stays on its address does not read the
            // host port or step address registers again and again.
            dsp_undefined();
        } else if (inst >= 0x800000) {
            // The MAC of the MAC loops inline, in a copy of the move with no call to keep values across.
            if (alu == dsp_mac)
                xy_move_step<true>(inst, alu);
            else
                xy_move_step<false>(inst, alu);
        } else {
            tmp_parmove_len[0] = tmp_parmove_len[1] = 0;
            opcodes_parmove[inst >> 20]();
            alu();
            parmove_commit();
        }
    } else {
        opcodes8h[inst >> 16]();
    }

    uint32_t rep = s->rep_active; // whether an instruction still repeats after this step
    uint32_t pc = s->pc;
    if (__builtin_expect(rep != 0, 0)) {
        if (pc_on_rep) {
            if (r[DSP_REG_LC] == 0) r[DSP_REG_LC] = 0x10000;
            pc_on_rep = false;
            pc = (pc + cur_inst_len) & 0xFFFF;
        } else {
            r[DSP_REG_LC] = (r[DSP_REG_LC] - 1) & 0xFFFF;
            if (r[DSP_REG_LC] == 0) {
                s->rep_active = rep = 0;
                r[DSP_REG_LC] = r[DSP_REG_LCSAVE];
                pc = (pc + cur_inst_len) & 0xFFFF;
            }
        }
    } else {
        pc = (pc + cur_inst_len) & 0xFFFF;
    }

    // The end of a DO loop.
    if ((r[DSP_REG_SR] & (1u << DSP_SR_LF)) && pc == ((r[DSP_REG_LA] + 1) & 0xFFFF)) {
        const uint32_t lc = (r[DSP_REG_LC] - 1) & 0xFFFF;
        r[DSP_REG_LC] = lc;
        if (lc != 0) {
            pc = dsp_stack_top_ssh();
        } else {
            s->pc = (uint16_t)pc; // a pop from an empty stack may park the thread
            dsp_enddo();
        }
    }
    s->pc = (uint16_t)pc;

    if (rep) return;
    // Nothing can be due without trace, SWI, a fast interrupt to finish, an enabled host flag (the
    // enables of HCR sit at the bit positions of their flags in HSR) or an enabled SSI source.
    const uint32_t *x = s->periph_regs[DSP_SPACE_X];
    if (__builtin_expect(!(r[DSP_REG_SR] & (1u << DSP_SR_T)) && !(s->swi_pending | (s->irq_state == 1)) &&
                             !(x[DSP_HOST_HCR] & s->hsr.load(std::memory_order_relaxed) & 7) &&
                             !(x[DSP_SSI_CRB] & 0xC000),
                         1))
        return;
    dsp_interrupts();
}

// ---- parallel moves ----

// A pending write of a whole accumulator: extension from the sign of hi, then hi and lo.
static inline void pm_acc(int half, int acc, uint32_t hi, uint32_t lo) {
    tmp_parmove_type[half] = 0;
    tmp_parmove_len[half] = 3;
    tmp_parmove_dest[half][0] = DSP_REG_A2 + acc;
    tmp_parmove_dest[half][1] = DSP_REG_A1 + acc;
    tmp_parmove_dest[half][2] = DSP_REG_A0 + acc;
    tmp_parmove_src[half][0] = (hi & 0x800000) ? 0xFF : 0;
    tmp_parmove_src[half][1] = hi;
    tmp_parmove_src[half][2] = lo;
}

static inline void pm_reg(int half, uint32_t n, uint32_t value) {
    if (n == DSP_REG_A || n == DSP_REG_B) {
        pm_acc(half, n - DSP_REG_A, value & 0xFFFFFF, 0);
    } else {
        tmp_parmove_type[half] = 0;
        tmp_parmove_len[half] = 1;
        tmp_parmove_dest[half][1] = n;
        tmp_parmove_src[half][1] = value & registers_mask[n];
    }
}

static inline void pm_mem(int half, int space, uint32_t address, uint32_t value) {
    tmp_parmove_type[half] = 1;
    tmp_parmove_space[half] = (uint32_t)space;
    tmp_parmove_len[half] = 1;
    tmp_parmove_dest[half][1] = address & 0xFFFF;
    tmp_parmove_src[half][1] = value & 0xFFFFFF;
}

static inline void parmove_commit() {
    uint32_t *r = dsp_core->reg;
    for (int h = 0; h < 2; h++) {
        const uint32_t len = tmp_parmove_len[h];
        if (!len) continue;
        if (tmp_parmove_type[h]) {
            write_memory_raw((int)tmp_parmove_space[h], tmp_parmove_dest[h][1], tmp_parmove_src[h][1]);
        } else if (len == 1) {
            r[tmp_parmove_dest[h][1]] = tmp_parmove_src[h][1];
        } else {
            r[tmp_parmove_dest[h][0]] = tmp_parmove_src[h][0];
            r[tmp_parmove_dest[h][1]] = tmp_parmove_src[h][1];
            r[tmp_parmove_dest[h][2]] = tmp_parmove_src[h][2];
        }
    }
}

static const uint32_t xside_regs[4] = {DSP_REG_X0, DSP_REG_X1, DSP_REG_A, DSP_REG_B};
static const uint32_t yside_regs[4] = {DSP_REG_Y0, DSP_REG_Y1, DSP_REG_A, DSP_REG_B};

// Class 0: accumulator to X:/Y:ea, x0 or y0 to the accumulator.
static void dsp_pm_0() {
    uint32_t addr;
    dsp_calc_ea((cur_inst >> 8) & 0x3F, &addr);
    const int acc = (cur_inst >> 16) & 1;
    const int space = (cur_inst >> 15) & 1;
    pm_mem(0, space, addr, dsp_limit_acc(acc));
    pm_reg(1, DSP_REG_A + acc, dsp_core->reg[space ? DSP_REG_Y0 : DSP_REG_X0]);
}

// Class 1: X:R and R:Y. The memory part's register and the accumulator moved to the other side sit at
// bits 18-19 and 17 (X:R) or bits 16-17 and 19 (R:Y); bit 16 or 18 picks x1/y1 over x0/y0.
static void dsp_pm_1() {
    uint32_t ea;
    const int immediate = dsp_calc_ea((cur_inst >> 8) & 0x3F, &ea);
    const int space = (cur_inst >> 14) & 1;
    const uint32_t mreg = space ? yside_regs[(cur_inst >> 16) & 3] : xside_regs[(cur_inst >> 18) & 3];
    if (cur_inst & (1 << 15))
        pm_reg(0, mreg, immediate ? ea : read_memory(space, ea));
    else
        pm_mem(0, space, ea, dsp_pm_read_reg(mreg));
    const int acc = (cur_inst >> (space ? 19 : 17)) & 1;
    const uint32_t dest = space ? ((cur_inst & (1 << 18)) ? DSP_REG_X1 : DSP_REG_X0)
                                : ((cur_inst & (1 << 16)) ? DSP_REG_Y1 : DSP_REG_Y0);
    pm_reg(1, dest, dsp_limit_acc(acc));
}

static void immediate_short() {
    const uint32_t value = (cur_inst >> 8) & 0xFF;
    const uint32_t n = (cur_inst >> 16) & 0x1F;
    if ((n >= DSP_REG_X0 && n <= DSP_REG_Y1) || n == DSP_REG_A || n == DSP_REG_B)
        pm_reg(0, n, value << 16);
    else
        pm_reg(0, n, value);
}

// Class 2: no move, address register update, register to register, immediate short into 0-15.
static void dsp_pm_2() {
    const uint32_t v = (cur_inst >> 8) & 0xFFFF;
    if (v == 0x2000) return;
    if ((v & 0xFFE0) == 0x2040) {
        uint32_t dummy;
        dsp_calc_ea((cur_inst >> 8) & 0x1F, &dummy);
        return;
    }
    if ((v & 0xFC00) == 0x2000) {
        pm_reg(0, (cur_inst >> 8) & 0x1F, dsp_pm_read_reg((cur_inst >> 13) & 0x1F));
        return;
    }
    immediate_short();
}

static void dsp_pm_3() {
    immediate_short();
}

static const uint32_t registers_lmove[8][2] = {
    {DSP_REG_A1, DSP_REG_A0}, {DSP_REG_B1, DSP_REG_B0}, {DSP_REG_X1, DSP_REG_X0}, {DSP_REG_Y1, DSP_REG_Y0},
    {DSP_REG_A, DSP_REG_A},   {DSP_REG_B, DSP_REG_B},   {DSP_REG_A, DSP_REG_B},   {DSP_REG_B, DSP_REG_A},
};

// Class 4: L: moves (class 5 when bit 18 is set).
static void dsp_pm_4() {
    if (cur_inst & (1 << 18)) {
        dsp_pm_5();
        return;
    }
    const uint32_t lll = ((cur_inst >> 17) & 4) | ((cur_inst >> 16) & 3);
    uint32_t addr;
    if (cur_inst & (1 << 14))
        dsp_calc_ea((cur_inst >> 8) & 0x3F, &addr);
    else
        addr = (cur_inst >> 8) & 0x3F;
    const uint32_t r1 = registers_lmove[lll][0], r2 = registers_lmove[lll][1];
    uint32_t *r = dsp_core->reg;
    if (cur_inst & (1 << 15)) {
        const uint32_t xw = read_memory(DSP_SPACE_X, addr);
        const uint32_t yw = read_memory(DSP_SPACE_Y, addr);
        if (lll == 4 || lll == 5) {
            pm_acc(0, lll - 4, xw, yw);
        } else {
            pm_reg(0, r1, xw);
            pm_reg(1, r2, yw);
        }
        return;
    }
    uint32_t xv, yv;
    if (lll < 4) {
        xv = r[r1];
        yv = r[r2];
    } else if (lll < 6) {
        const int acc = lll - 4;
        if (dsp_acc_in_range(acc)) {
            xv = r[DSP_REG_A1 + acc];
            yv = r[DSP_REG_A0 + acc];
        } else {
            const bool negative = r[DSP_REG_A2 + acc] & 0x80;
            xv = negative ? 0x800000 : 0x7FFFFF;
            yv = negative ? 0 : 0xFFFFFF;
            r[DSP_REG_SR] |= 1 << DSP_SR_L;
        }
    } else {
        xv = dsp_pm_read_reg(r1);
        yv = dsp_pm_read_reg(r2);
    }
    pm_mem(0, DSP_SPACE_X, addr, xv);
    pm_mem(1, DSP_SPACE_Y, addr, yv);
}

// Class 5: X: or Y: move of one register.
static void dsp_pm_5() {
    const uint32_t n = ((cur_inst >> 16) & 7) | (((cur_inst >> 20) & 3) << 3);
    const int space = (cur_inst >> 19) & 1;
    uint32_t addr;
    int immediate = 0;
    if (cur_inst & (1 << 14))
        immediate = dsp_calc_ea((cur_inst >> 8) & 0x3F, &addr);
    else
        addr = (cur_inst >> 8) & 0x3F;
    if (cur_inst & (1 << 15))
        pm_reg(0, n, immediate ? addr : read_memory(space, addr));
    else
        pm_mem(0, space, addr, dsp_pm_read_reg(n));
}

// The address of one part of an X:Y: move: (Rn), (Rn)+Nn, (Rn)- or (Rn)+.
static inline uint32_t xy_address(uint32_t n, uint32_t mode) {
    const uint32_t *r = dsp_core->reg;
    const uint32_t addr = r[DSP_REG_R0 + n];
    switch (mode) {
    case 1:
        dsp_update_rn(n, (int16_t)(r[DSP_REG_N0 + n] & 0xFFFF));
        break;
    case 2:
        dsp_update_rn_step(n, true);
        break;
    case 3:
        dsp_update_rn_step(n, false);
        break;
    default:
        break;
    }
    return addr;
}

// The move source and destination rules for the registers of an X:Y: move: x0, x1, y0, y1 (24 bits),
// A and B.
static inline uint32_t xy_read_reg(uint32_t n) {
    if (n >= DSP_REG_A) return dsp_limit_acc(n - DSP_REG_A);
    return dsp_core->reg[n];
}
static inline void xy_write_reg(uint32_t n, uint32_t value) {
    if (n >= DSP_REG_A)
        dsp_write_acc(n - DSP_REG_A, value);
    else
        dsp_core->reg[n] = value & 0xFFFFFF;
}

// Class 8: X:Y: move, the two parts on opposite address register banks. The pending writes are held in
// locals across the operation instead of the general pending arrays.
template <bool mac> static inline void xy_move_step(uint32_t inst, dsp_emul_t alu) {
    const uint32_t xn = (inst >> 8) & 7;
    const uint32_t yn = ((inst >> 13) & 3) + (xn < 4 ? 4 : 0);
    const uint32_t xaddr = xy_address(xn, (inst >> 11) & 3);
    const uint32_t yaddr = xy_address(yn, (inst >> 20) & 3);
    const uint32_t xreg = xside_regs[(inst >> 18) & 3];
    const uint32_t yreg = yside_regs[(inst >> 16) & 3];
    const bool xread = inst & (1 << 15), yread = inst & (1 << 22);
    const uint32_t xval = xread ? read_memory(DSP_SPACE_X, xaddr) : xy_read_reg(xreg);
    const uint32_t yval = yread ? read_memory(DSP_SPACE_Y, yaddr) : xy_read_reg(yreg);
    if (mac)
        dsp_mac_op(inst);
    else
        alu();
    if (xread)
        xy_write_reg(xreg, xval);
    else
        write_memory_raw(DSP_SPACE_X, xaddr, xval);
    if (yread)
        xy_write_reg(yreg, yval);
    else
        write_memory_raw(DSP_SPACE_Y, yaddr, yval);
}

// ---- effective addresses ----

int dsp_calc_ea(uint32_t ea_mode, uint32_t *result) {
    uint32_t *r = dsp_core->reg;
    const uint32_t n = ea_mode & 7;
    const int32_t nn = (int16_t)(r[DSP_REG_N0 + n] & 0xFFFF);
    switch ((ea_mode >> 3) & 7) {
    case 0:
        *result = r[DSP_REG_R0 + n];
        dsp_update_rn(n, -nn);
        break;
    case 1:
        *result = r[DSP_REG_R0 + n];
        dsp_update_rn(n, nn);
        break;
    case 2:
        *result = r[DSP_REG_R0 + n];
        dsp_update_rn_step(n, true);
        break;
    case 3:
        *result = r[DSP_REG_R0 + n];
        dsp_update_rn_step(n, false);
        break;
    case 4:
        *result = r[DSP_REG_R0 + n];
        break;
    case 5: {
        const uint32_t saved = r[DSP_REG_R0 + n];
        dsp_update_rn(n, nn);
        *result = r[DSP_REG_R0 + n];
        r[DSP_REG_R0 + n] = saved;
        break;
    }
    case 6: {
        const uint32_t word = dsp_read_p((dsp_core->pc + 1) & 0xFFFF) & 0xFFFFFF;
        cur_inst_len++;
        if (n == 0) {
            *result = word & 0xFFFF; // an address counts by its low 16 bits
            return 0;
        }
        *result = word;
        return 1;
    }
    default:
        dsp_update_rn_step(n, true);
        *result = r[DSP_REG_R0 + n];
        break;
    }
    return 0;
}

static inline uint32_t bit_reverse(uint32_t v, uint32_t bits) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < bits; i++)
        out |= ((v >> i) & 1) << (bits - 1 - i);
    return out;
}

void dsp_update_rn_modifier(uint32_t n, int32_t offset) {
    uint32_t *r = dsp_core->reg;
    if ((r[DSP_REG_M0 + n] & 0xFFFF) != 0) return; // $8000-$FFFE: Rn is not changed
    // Reverse carry: a 1 added at the top of the low k bits, carried downward; the offset's value and
    // sign are not used. With Nn = 0 there is no k and Rn stays as it is.
    const uint32_t nn = r[DSP_REG_N0 + n] & 0xFFFF;
    if (nn == 0) return;
    const uint32_t rn = r[DSP_REG_R0 + n];
    const uint32_t k = (uint32_t)__builtin_ctz(nn) + 1;
    const uint32_t mask = (1u << k) - 1;
    uint32_t low = bit_reverse(rn & mask, k);
    low = (low + 1) & mask;
    r[DSP_REG_R0 + n] = (rn & ~mask) | bit_reverse(low, k);
}
