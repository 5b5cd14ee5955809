// DSP56001 instructions without a parallel move: program control, loops, special moves, bit operations,
// DIV, NORM, Tcc and LUA, with the second-level decode tables.
#include "dsp/dsp_internal.h"

// ---- conditions ----

static const int cc_code_map[8] = {0, 8, 2, 3, 9, 5, 6, 10};

// Gathers the testable bits in one word so that a single shift answers a condition: bits 0-7 are
// the low byte of SR, bit 8 is N^V, bit 9 is Z or neither U nor E, bit 10 is Z or N^V. The low
// three bits of cc pick a bit through cc_code_map, and bit 3 of cc is the value that bit must
// have. For cc = 9 the map gives bit 8, which must be 1, so the condition holds when N and V
// differ; cc = 1 is its opposite.
static inline bool dsp_condition(uint32_t cc) {
    const uint32_t sr = DSP_SR;
    const uint32_t n = (sr >> DSP_SR_N) & 1, v = (sr >> DSP_SR_V) & 1, z = (sr >> DSP_SR_Z) & 1;
    const uint32_t u = (sr >> DSP_SR_U) & 1, e = (sr >> DSP_SR_E) & 1;
    const uint32_t word = (sr & 0xFF) | ((n ^ v) << 8) | ((z | (!u & !e)) << 9) | ((z | (n ^ v)) << 10);
    return (((word >> cc_code_map[cc & 7]) & 1) ^ ((cc >> 3) & 1)) == 0;
}

// Clearing cur_inst_len keeps the length of the jump itself from moving the new PC. A caller that
// pushes a return address must do so first, since it needs the old PC and length.
static inline void jump_to(uint32_t target) {
    dsp_core->pc = (uint16_t)target;
    cur_inst_len = 0;
}

// ---- row $00 ----

static void dsp_rti() {
    uint32_t hi, lo;
    // The high half of the entry is PC and the low half SR, as dsp_jsr and dsp_jscc push them.
    // When the pop fails, execution goes on at address 0 with SR cleared.
    if (dsp_stack_pop(&hi, &lo)) {
        jump_to(hi);
        DSP_SR = lo & registers_mask[DSP_REG_SR];
    } else {
        jump_to(0);
        DSP_SR = 0;
    }
}

static void dsp_rts() {
    uint32_t hi, lo;
    // SR is popped with the return address but dropped, so the flags a subroutine leaves reach its
    // caller.
    jump_to(dsp_stack_pop(&hi, &lo) ? hi : 0);
}

// Undoes the two pushes of DO in reverse order: first the loop's start address and SR, then LA and
// LC of the loop around it. The start address is dropped and PC stays untouched, so this ends the
// loop without leaving its body. The old SR brings back the loop flag as it was before the DO.
void dsp_enddo() {
    uint32_t hi, lo;
    if (dsp_stack_pop(&hi, &lo)) DSP_SR = lo & registers_mask[DSP_REG_SR];
    if (dsp_stack_pop(&hi, &lo)) {
        DSP_REG(DSP_REG_LA) = hi;
        DSP_REG(DSP_REG_LC) = lo;
    }
}

void opcode8h_0() {
    switch (cur_inst) {
    case 0x000000: // NOP
    case 0x000005: // ILLEGAL
    case 0x000084: // RESET
        return;
    case 0x000004:
        dsp_rti();
        return;
    case 0x00000C:
        dsp_rts();
        return;
    case 0x000006:
        dsp_core->swi_pending = 1;
        return;
    case 0x000086: // WAIT
    case 0x000087: // STOP
        dsp_idle_pause();
        return;
    case 0x00008C:
        dsp_enddo();
        return;
    default:
        break;
    }
    // The low byte of ANDI and ORI is at least $B8, so no word up to $8C can be one of them.
    if (cur_inst <= 0x00008C) return;
    const uint32_t xx = (cur_inst >> 8) & 0xFF;
    uint32_t *r = dsp_core->reg;
    if ((cur_inst & 0xF8) == 0xF8) { // ORI
        // The two low bits name the target: 0 is the high byte of SR, 1 its low byte, 2 OMR, and 3
        // changes nothing. $0003F8 has xx = 3 and target 0, so SR is ORed with $0300.
        switch (cur_inst & 3) {
        case 0:
            r[DSP_REG_SR] = (r[DSP_REG_SR] | (xx << 8)) & 0xFFFF;
            break;
        case 1:
            r[DSP_REG_SR] |= xx;
            break;
        case 2:
            r[DSP_REG_OMR] |= xx;
            break;
        }
    } else if ((cur_inst & 0xF8) == 0xB8) { // ANDI
        switch (cur_inst & 3) {
        case 0:
            // The ones in the low byte protect the flags: $00FCB8 gives the mask $FCFF, which
            // clears only bits 8 and 9 of SR.
            r[DSP_REG_SR] &= (xx << 8) | 0xFF;
            break;
        case 1:
            r[DSP_REG_SR] &= xx | 0xFF00;
            break;
        case 2:
            r[DSP_REG_OMR] &= xx;
            break;
        }
    }
}

// ---- row $01: NORM and DIV ----

void opcode8h_1() {
    const uint32_t sel = (cur_inst >> 12) & 0xFFF;
    uint32_t *r = dsp_core->reg;
    const int d = (cur_inst >> 3) & 1;
    if (sel == 0x01D) { // NORM Rn,D
        const uint32_t n = (cur_inst >> 8) & 7;
        uint32_t sr = r[DSP_REG_SR];
        // NORM does one step per execution, chosen by the E, U and Z flags left by earlier
        // instructions and not by a fresh look at the accumulator. When neither case below
        // applies, the value and Rn stay as they are, but C and V are still cleared.
        const bool e = sr & (1u << DSP_SR_E), u = sr & (1u << DSP_SR_U), z = sr & (1u << DSP_SR_Z);
        uint64_t v = dsp_acc_get(d);
        bool c = false, ov = false;
        // The value has room to grow, so it is doubled and Rn counts down. From $00:200000:000000
        // with Rn = 5 the shift gives $00:400000:000000 and Rn = 4; that value is normalized, so a
        // further NORM leaves both alone.
        if (!e && u && !z) {
            c = v & BIT55;
            ov = ((v >> 55) ^ (v >> 54)) & 1;
            v = (v << 1) & MASK56;
            r[DSP_REG_R0 + n] = (r[DSP_REG_R0 + n] - 1) & 0xFFFF;
        } else if (e) {
            c = v & 1;
            // Sign extension before the shift makes it arithmetic, so a negative value stays
            // negative. $01:000000:000000 becomes $00:800000:000000, and Rn counts up to record
            // the halving.
            v = (uint64_t)(dsp_sext56(v) >> 1) & MASK56;
            r[DSP_REG_R0 + n] = (r[DSP_REG_R0 + n] + 1) & 0xFFFF;
        }
        dsp_acc_set(d, v);
        sr &= ~((1u << DSP_SR_C) | (1u << DSP_SR_V));
        if (c) sr |= 1u << DSP_SR_C;
        if (ov) sr |= (1u << DSP_SR_V) | (1u << DSP_SR_L);
        r[DSP_REG_SR] = dsp_eunz(sr, v);
    } else if (sel == 0x018) { // DIV S,D
        // Each DIV yields one quotient bit of a non-restoring division. The accumulator shifts
        // left and takes in C, the bit found by the step before, so C must be set up before the
        // first DIV and survive between repeated ones.
        const uint32_t s = r[registers_jj[(cur_inst >> 4) & 3]];
        uint32_t sr = r[DSP_REG_SR];
        const uint64_t old = dsp_acc_get(d);
        sr &= ~(1u << DSP_SR_V);
        // V is judged on the value before the shift: if bits 55 and 54 differ, the shift changes
        // the sign. L is set along with V and is not cleared here, so it remembers an overflow
        // from an earlier step.
        if (((old >> 55) ^ (old >> 54)) & 1) sr |= (1u << DSP_SR_V) | (1u << DSP_SR_L);
        uint64_t v = ((old << 1) | (sr & 1)) & MASK56;
        const uint64_t sx = dsp_from24(s);
        // Equal signs subtract the divisor and different signs add it, which pulls the remainder
        // towards zero. With $00:200000:000000, divisor $400000 and C = 0, the shift gives
        // $00:400000:000000, the subtraction leaves 0 and C becomes 1. The next step shifts that 1
        // in, subtracts, goes negative and clears C.
        if (((s >> 23) & 1) == ((old >> 55) & 1))
            v = (v - sx) & MASK56;
        else
            v = (v + sx) & MASK56;
        dsp_acc_set(d, v);
        sr &= ~(1u << DSP_SR_C);
        if (!(v & BIT55)) sr |= 1u << DSP_SR_C;
        r[DSP_REG_SR] = sr;
    }
}

// ---- Tcc ----

static const uint32_t registers_tcc[16][2] = {
    {DSP_REG_B, DSP_REG_A},
    {DSP_REG_A, DSP_REG_B},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {DSP_REG_X0, DSP_REG_A},
    {DSP_REG_X0, DSP_REG_B},
    {DSP_REG_Y0, DSP_REG_A},
    {DSP_REG_Y0, DSP_REG_B},
    {DSP_REG_X1, DSP_REG_A},
    {DSP_REG_X1, DSP_REG_B},
    {DSP_REG_Y1, DSP_REG_A},
    {DSP_REG_Y1, DSP_REG_B},
};

// Bits 3-6 pick a source and destination pair. An accumulator is copied with all its 56 bits,
// while a 24-bit register is widened first. The zero pairs, indexes 2 to 7, store 0 in A. No flags
// change.
void dsp_tcc() {
    if (!dsp_condition((cur_inst >> 12) & 0xF)) return;
    const uint32_t *pair = registers_tcc[(cur_inst >> 3) & 0xF];
    uint64_t v;
    if (pair[0] == DSP_REG_A || pair[0] == DSP_REG_B)
        v = dsp_acc_get(pair[0] - DSP_REG_A);
    else if (pair[0] == 0)
        v = 0;
    else
        v = dsp_from24(DSP_REG(pair[0]));
    dsp_acc_set(pair[1] == DSP_REG_B ? 1 : 0, v);
    // Bit 16 adds a second move under the same condition, between address registers: bits 8-10
    // name the source, bits 0-2 the destination.
    if (cur_inst & 0x10000)
        DSP_REG(DSP_REG_R0 + (cur_inst & 7)) = DSP_REG(DSP_REG_R0 + ((cur_inst >> 8) & 7));
}

// ---- MOVEC ----

static inline uint32_t control_reg() {
    return cur_inst & 0x3F;
}

static void dsp_movec_reg() {
    const uint32_t c = control_reg(), rn = (cur_inst >> 8) & 0x3F;
    // Bit 15 set means a move into the control register. The mask drops bits that the register
    // does not have, so later reads need not cut them.
    if (cur_inst & 0x8000)
        DSP_REG(c) = dsp_pm_read_reg(rn) & registers_mask[c];
    else
        dsp_write_reg(rn, DSP_REG(c));
}

static void dsp_movec_aa() {
    const uint32_t c = control_reg(), addr = (cur_inst >> 8) & 0x3F;
    const int space = (cur_inst >> 6) & 1;
    if (cur_inst & 0x8000)
        DSP_REG(c) = read_memory(space, addr) & registers_mask[c];
    else
        write_memory_raw(space, addr, DSP_REG(c));
}

static void dsp_movec_ea() {
    const uint32_t c = control_reg();
    const int space = (cur_inst >> 6) & 1;
    uint32_t addr;
    // The ea is worked out even if the transfer is then dropped, because dsp_calc_ea can also step
    // an address register. For an immediate operand it returns nonzero and addr holds the value
    // itself; such an operand cannot be a destination, so a write to it does nothing.
    const int immediate = dsp_calc_ea((cur_inst >> 8) & 0x3F, &addr);
    if (cur_inst & 0x8000)
        DSP_REG(c) = (immediate ? addr : read_memory(space, addr)) & registers_mask[c];
    else if (!immediate)
        write_memory_raw(space, addr, DSP_REG(c));
}

// The 8-bit value is stored as it stands: SP, SSH and SSL can be set past the stack's 15 levels.
static void dsp_movec_imm() {
    DSP_REG(control_reg()) = (cur_inst >> 8) & 0xFF;
}

static const dsp_emul_t opcodes_movec[8] = {
    dsp_undefined, dsp_undefined, dsp_undefined, dsp_movec_reg,
    dsp_movec_aa,  dsp_movec_ea,  dsp_movec_imm, dsp_movec_imm,
};

void dsp_movec() {
    // Bits 16, 7 and 14 form the index, highest first. In the immediate form bit 14 is part of the
    // 8-bit value, so entries 6 and 7 must stay the same.
    opcodes_movec[((cur_inst >> 14) & 1) | ((cur_inst >> 6) & 2) | ((cur_inst >> 14) & 4)]();
}

// ---- row $04: LUA, MOVEC between registers ----

void opcode8h_4() {
    switch ((cur_inst >> 5) & 7) {
    case 0: { // LUA
        const uint32_t n = (cur_inst >> 8) & 7;
        const uint32_t saved = DSP_REG(DSP_REG_R0 + n);
        uint32_t dummy;
        // Called only for its side effect of stepping Rn; the address it returns is not used.
        dsp_calc_ea((cur_inst >> 8) & 0x1F, &dummy);
        const uint32_t updated = DSP_REG(DSP_REG_R0 + n);
        // Rn has to be restored before the result is stored, since both may be the same register.
        // For R0 = 5 stepped by one into R0, the order gives 6, back to 5, then 6; the other way
        // round the result would be lost.
        DSP_REG(DSP_REG_R0 + n) = saved;
        DSP_REG(((cur_inst & 8) ? DSP_REG_N0 : DSP_REG_R0) + (cur_inst & 7)) = updated;
        break;
    }
    case 5:
        dsp_movec();
        break;
    default:
        break;
    }
}

// ---- row $06: DO and REP ----

// The count source: 0 X:/Y:aa, 1 immediate, 2 X:/Y:ea, 3 undefined, 4 register; counts cut to 16 bits.
static bool loop_count(uint32_t *count) {
    // With bit 7 set, bits 14 and 15 belong to the immediate count, so every odd index ends in the
    // default case. $062381 gives index 1 and the count $23 | $100 = $123.
    const uint32_t index = ((cur_inst >> 13) & 6) | ((cur_inst >> 7) & 1);
    const int space = (cur_inst >> 6) & 1;
    switch (index) {
    case 0:
        *count = read_memory(space, (cur_inst >> 8) & 0x3F);
        break;
    case 2: {
        uint32_t addr;
        const int immediate = dsp_calc_ea((cur_inst >> 8) & 0x3F, &addr);
        *count = immediate ? addr : read_memory(space, addr);
        break;
    }
    case 4:
        dsp_undefined();
        return false;
    case 6:
        *count = dsp_pm_read_reg((cur_inst >> 8) & 0x3F);
        break;
    default: // immediate
        *count = ((cur_inst >> 8) & 0xFF) | ((cur_inst & 0xF) << 8);
        break;
    }
    *count &= 0xFFFF;
    return true;
}

void opcode8h_6() {
    uint32_t count;
    // The count is fetched before LC or the loop's stack entries change, so a register source is
    // read with its old value.
    if (!loop_count(&count)) return;
    uint32_t *r = dsp_core->reg;
    if (cur_inst & 0x20) { // REP
        // REP counts in LC but pushes nothing on the stack, so the outer LC is kept in LCSAVE, and
        // must be saved before the count overwrites it.
        r[DSP_REG_LCSAVE] = r[DSP_REG_LC] & 0xFFFF;
        r[DSP_REG_LC] = count;
        pc_on_rep = true;
        dsp_core->rep_active = 1;
        return;
    }
    // DO: the loop end is the extension word (for an absolute ea the same word as the address).
    dsp_stack_push(r[DSP_REG_LA], r[DSP_REG_LC]);
    r[DSP_REG_LA] = dsp_read_p((dsp_core->pc + 1) & 0xFFFF) & 0xFFFF;
    cur_inst_len = 2;
    // This entry holds the address of the first loop instruction and SR from before LF is set, so
    // popping it also restores the outer loop's LF. For a DO at $0100, the word at $0101 gives the
    // loop end and $0102 is pushed.
    dsp_stack_push((dsp_core->pc + 2) & 0xFFFF, r[DSP_REG_SR]);
    r[DSP_REG_SR] |= 1u << DSP_SR_LF;
    r[DSP_REG_LC] = count;
}

// ---- MOVEM, MOVEP ----

void dsp_movem() {
    uint32_t addr;
    int immediate = 0;
    // Without bit 14 the address is the 6-bit field itself, which reaches only the first 64 words
    // of P memory.
    if (cur_inst & 0x4000)
        immediate = dsp_calc_ea((cur_inst >> 8) & 0x3F, &addr);
    else
        addr = (cur_inst >> 8) & 0x3F;
    const uint32_t rn = cur_inst & 0x3F;
    if (cur_inst & 0x8000)
        dsp_write_reg(rn, immediate ? addr : read_memory(DSP_SPACE_P, addr));
    else if (!immediate)
        write_memory_raw(DSP_SPACE_P, addr, dsp_pm_read_reg(rn));
}

static inline uint32_t pp_addr() {
    // The 6-bit field covers the top 64 words of the space, $FFC0 to $FFFF.
    return 0xFFC0 + (cur_inst & 0x3F);
}
static inline int pp_space() {
    return (cur_inst >> 16) & 1;
}

static void dsp_movep_0() {
    const uint32_t rn = (cur_inst >> 8) & 0x3F;
    // In the MOVEP handlers, bit 15 set means a move to the peripheral address, clear a move from
    // it.
    if (cur_inst & 0x8000)
        write_memory_raw(pp_space(), pp_addr(), dsp_pm_read_reg(rn));
    else
        dsp_write_reg(rn, read_memory(pp_space(), pp_addr()));
}

static void dsp_movep_1() {
    uint32_t addr;
    const int immediate = dsp_calc_ea((cur_inst >> 8) & 0x3F, &addr);
    if (cur_inst & 0x8000)
        write_memory_raw(pp_space(), pp_addr(), immediate ? addr : read_memory(DSP_SPACE_P, addr));
    else if (!immediate)
        write_memory_raw(DSP_SPACE_P, addr, read_memory(pp_space(), pp_addr()));
}

static void dsp_movep_2() {
    uint32_t addr;
    const int immediate = dsp_calc_ea((cur_inst >> 8) & 0x3F, &addr);
    // Bit 6 is the space of the ea and also the low bit of the table index, which is why
    // opcodes_movep lists this handler twice.
    const int space = (cur_inst >> 6) & 1;
    if (cur_inst & 0x8000)
        write_memory_raw(pp_space(), pp_addr(), immediate ? addr : read_memory(space, addr));
    else if (!immediate)
        write_memory_raw(space, addr, read_memory(pp_space(), pp_addr()));
}

static const dsp_emul_t opcodes_movep[4] = {dsp_movep_0, dsp_movep_1, dsp_movep_2, dsp_movep_2};

void opcode8h_8() {
    // Only words with bit 14 set get here; the others are parallel moves.
    opcodes_movep[(cur_inst >> 6) & 3]();
}

// ---- jumps and calls ----

static inline uint32_t ea_target() {
    uint32_t addr;
    dsp_calc_ea((cur_inst >> 8) & 0x3F, &addr);
    return addr & 0xFFFF;
}

void dsp_jmp() {
    const uint32_t target = (cur_inst >> 16) == 0x0C ? (cur_inst & 0xFFF) : ea_target();
    if (target == dsp_core->pc) {
        // A jump to itself: the program waits for the host. PC stays, so it runs again after the wake-up.
        dsp_idle_pause();
        cur_inst_len = 0;
        return;
    }
    jump_to(target);
}

void dsp_jsr() {
    // The target comes first because working out an ea can change cur_inst_len, and the return
    // address is PC plus that length. A one-word JSR at $0200 pushes $0201.
    const uint32_t target = (cur_inst & 0xF000) == 0 ? (cur_inst & 0xFFF) : ea_target();
    if (dsp_core->irq_state == 2)
        dsp_core->irq_state = 0; // the JSR of a long interrupt's vector: PC and SR are already pushed
    else
        dsp_stack_push((dsp_core->pc + cur_inst_len) & 0xFFFF, DSP_SR);
    jump_to(target);
}

// The target of Jcc or JScc, and whether its condition holds: the short form (row short_row) carries
// the address and the condition in the word, the other takes the ea and has the condition at bits 0-3.
static inline bool conditional_target(uint32_t short_row, uint32_t *target) {
    if ((cur_inst >> 16) == short_row) {
        *target = cur_inst & 0xFFF;
        return dsp_condition((cur_inst >> 12) & 0xF);
    }
    *target = ea_target();
    // The ea has been worked out by now, so an address register it steps changes even when the
    // jump is not taken.
    return dsp_condition(cur_inst & 0xF);
}

void dsp_jcc() {
    uint32_t target;
    if (conditional_target(0x0E, &target)) jump_to(target);
}

void dsp_jscc() {
    uint32_t target;
    if (conditional_target(0x0F, &target)) {
        // Pushed only for a taken call, and before jump_to, which overwrites PC and the length
        // used here.
        dsp_stack_push((dsp_core->pc + cur_inst_len) & 0xFFFF, DSP_SR);
        jump_to(target);
    }
}

// ---- bit instructions ----

// The operand of a bit instruction, by bits 14-15: X:/Y:aa, X:/Y:ea, X:/Y:pp or a register.
struct BitOperand {
    bool is_reg;
    bool immediate;
    int space;
    uint32_t addr; // memory address, or register number
};

static inline BitOperand bit_operand() {
    BitOperand o{false, false, (int)((cur_inst >> 6) & 1), 0};
    switch ((cur_inst >> 14) & 3) {
    case 0:
        o.addr = (cur_inst >> 8) & 0x3F;
        break;
    case 1:
        o.immediate = dsp_calc_ea((cur_inst >> 8) & 0x3F, &o.addr) != 0;
        break;
    case 2:
        o.addr = 0xFFC0 + ((cur_inst >> 8) & 0x3F);
        break;
    default: {
        o.is_reg = true;
        uint32_t n = (cur_inst >> 8) & 0x3F;
        // A bit number reaches only 24 bits of an accumulator, so A and B stand for their middle
        // words A1 and B1.
        if (n == DSP_REG_A) n = DSP_REG_A1;
        if (n == DSP_REG_B) n = DSP_REG_B1;
        o.addr = n;
        break;
    }
    }
    return o;
}

static inline uint32_t bit_read(const BitOperand &o) {
    if (o.is_reg) return DSP_REG(o.addr);
    if (o.immediate) return o.addr;
    return read_memory(o.space, o.addr);
}

// Writes back a changed operand. A register stays within its width whatever the bit number; bit 23 of
// A1 or B1 also sets the extension to the new sign.
static inline void bit_write(const BitOperand &o, uint32_t value, uint32_t bit) {
    if (o.is_reg) {
        DSP_REG(o.addr) = value & registers_mask[o.addr];
        // The - 2 relies on the numbering of the registers, with each extension two below its
        // middle word. Setting bit 23 of A1 = 0 gives $800000 and an extension of $FF.
        if ((o.addr == DSP_REG_A1 || o.addr == DSP_REG_B1) && bit == 23)
            DSP_REG(o.addr - 2) = (value & 0x800000) ? 0xFF : 0;
    } else if (!o.immediate) {
        write_memory_raw(o.space, o.addr, value);
    }
}

static inline void set_c(bool c) {
    DSP_SR = c ? (DSP_SR | 1u) : (DSP_SR & ~1u);
}

enum BitOp { BIT_CLR, BIT_SET, BIT_CHG, BIT_TST };

static inline void bit_op(BitOp op) {
    const BitOperand o = bit_operand();
    const uint32_t bit = cur_inst & 0x1F;
    const uint32_t value = bit_read(o);
    const uint32_t m = 1u << bit;
    // C receives the bit as it was before the change: BCHG of bit 2 in $05 sets C and leaves $01.
    // If the operand is SR itself, the write below comes later and replaces this C.
    set_c(value & m);
    switch (op) {
    case BIT_CLR:
        bit_write(o, value & ~m, bit);
        break;
    case BIT_SET:
        bit_write(o, value | m, bit);
        break;
    case BIT_CHG:
        bit_write(o, value ^ m, bit);
        break;
    case BIT_TST:
        break;
    }
}

static void dsp_bclr() {
    bit_op(BIT_CLR);
}
static void dsp_bset() {
    bit_op(BIT_SET);
}
static void dsp_bchg() {
    bit_op(BIT_CHG);
}
static void dsp_btst() {
    bit_op(BIT_TST);
}

// The JCLR loops that wait for a host flag: on X:$FFE9 bit 0 or 1, jumping to itself, back over a run
// of NOPs, or back over MOVEP #1,X:$FFE0.
static bool jclr_idle_shape(const BitOperand &o, uint32_t bit, uint32_t target) {
    if (o.is_reg || o.immediate || o.space != DSP_SPACE_X || o.addr != 0xFFE9 || bit > 1) return false;
    const uint32_t pc = dsp_core->pc;
    if (target == pc) return true;
    // This pair must be tested before the NOP scan, which would reject its nonzero words.
    if (target + 2 == pc && dsp_read_p(target) == 0x08F4A0 && dsp_read_p((target + 1) & 0xFFFF) == 1)
        return true;
    if (target < pc) {
        // A word other than NOP means the loop does work of its own, so it does not count as
        // waiting.
        for (uint32_t a = target; a < pc; a++)
            if (dsp_read_p(a) != 0) return false;
        return true;
    }
    return false;
}

// Shared by the four bit-test jumps; unlike bit_op it leaves C alone.
static inline void bit_jump(bool when_set, bool subroutine, bool idle_rule) {
    const BitOperand o = bit_operand();
    const uint32_t bit = cur_inst & 0x1F;
    const bool set = (bit_read(o) >> bit) & 1;
    // The target is the extension word; with an absolute ea it is the same word as the address.
    const uint32_t target = dsp_read_p((dsp_core->pc + 1) & 0xFFFF) & 0xFFFF;
    // Set before the test, so that a jump not taken also steps over the extension word.
    cur_inst_len = 2;
    if (set != when_set) return;
    if (idle_rule && jclr_idle_shape(o, bit, target)) dsp_idle_pause();
    if (subroutine) dsp_stack_push((dsp_core->pc + 2) & 0xFFFF, DSP_SR);
    jump_to(target);
}

static void dsp_jclr() {
    bit_jump(false, false, true);
}
static void dsp_jset() {
    bit_jump(true, false, false);
}
static void dsp_jsclr() {
    bit_jump(false, true, false);
}
static void dsp_jsset() {
    bit_jump(true, true, false);
}

// Index: bits 14-15 x 8 + bits 5-7.
// clang-format off
static const dsp_emul_t opcodes_0a[32] = {
    dsp_bclr, dsp_bset, dsp_bclr, dsp_bset, dsp_jclr, dsp_jset, dsp_jclr, dsp_jset,
    dsp_bclr, dsp_bset, dsp_bclr, dsp_bset, dsp_jclr, dsp_jset, dsp_jclr, dsp_jset,
    dsp_bclr, dsp_bset, dsp_bclr, dsp_bset, dsp_jclr, dsp_jset, dsp_jclr, dsp_jset,
    dsp_jclr, dsp_jset, dsp_bclr, dsp_bset, dsp_jmp, dsp_jcc, dsp_undefined, dsp_undefined,
};
static const dsp_emul_t opcodes_0b[32] = {
    dsp_bchg, dsp_btst, dsp_bchg, dsp_btst, dsp_jsclr, dsp_jsset, dsp_jsclr, dsp_jsset,
    dsp_bchg, dsp_btst, dsp_bchg, dsp_btst, dsp_jsclr, dsp_jsset, dsp_jsclr, dsp_jsset,
    dsp_bchg, dsp_btst, dsp_bchg, dsp_btst, dsp_jsclr, dsp_jsset, dsp_jsclr, dsp_jsset,
    dsp_jsclr, dsp_jsset, dsp_bchg, dsp_btst, dsp_jsr, dsp_jscc, dsp_undefined, dsp_undefined,
};
// clang-format on

void opcode8h_a() {
    // In the first three rows bit 6 is the memory space, so handlers repeat in pairs; in the
    // register row it separates bit operations from jumps. $0AF080 gives 24 + 4 = 28, which is
    // dsp_jmp.
    opcodes_0a[((cur_inst >> 11) & 0x18) | ((cur_inst >> 5) & 7)]();
}

void opcode8h_b() {
    opcodes_0b[((cur_inst >> 11) & 0x18) | ((cur_inst >> 5) & 7)]();
}
