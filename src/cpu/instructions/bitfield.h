// Handlers of the bit-field instructions BFTST, BFEXTU, BFCHG, BFEXTS, BFCLR, BFFFO, BFSET and BFINS on a
// data register or on memory.
#pragma once

#include <bit>

#include "cpu/instructions/anatomy.h"

namespace bitfield {

enum Op { TST, EXTU, CHG, EXTS, CLR, FFO, SET, INS };

template <int MN> constexpr Op op_of() {
    return MN == i_BFTST    ? TST
           : MN == i_BFEXTU ? EXTU
           : MN == i_BFCHG  ? CHG
           : MN == i_BFEXTS ? EXTS
           : MN == i_BFCLR  ? CLR
           : MN == i_BFFFO  ? FFO
           : MN == i_BFSET  ? SET
                            : INS;
}

// Offset (a signed register value or 0-31) and width (1-32, 0 meaning 32) of the extension word.
inline int32_t offset_of(uint32_t ext) {
    return (ext & 0x800) ? (int32_t)regs.d[(ext >> 6) & 7] : (int32_t)((ext >> 6) & 31);
}
inline uint32_t width_of(uint32_t ext) {
    return ((((ext & 0x20) ? regs.d[ext & 7] : ext) - 1) & 31) + 1;
}

// N from the field's first bit, Z from all its bits, V = C = 0; X is kept.
inline void set_flags(uint32_t n, bool z) {
    cznv_set(flags::image(0, z, n, 0));
}

// The low w bits of D[n], the value that BFINS inserts.
inline uint32_t ins_value(uint32_t ext, uint32_t w) {
    return regs.d[(ext >> 12) & 7] & (0xFFFFFFFFu >> (32 - w));
}

// Position of the first set bit of a left-aligned field of width w (w when there is none).
inline uint32_t first_one(uint32_t top_field, uint32_t w) {
    return top_field ? (uint32_t)std::countl_zero(top_field) : w;
}

// Register form: D[r] rotated so that the field stands in the top w bits.
template <OpInfo I, Op OP> inline void reg(uint32_t opcode) {
    const uint32_t ext = mmu_get_iword(m68k_getpc() + 2);
    const uint32_t r = dstreg<I>(opcode), n = (ext >> 12) & 7;
    const uint32_t o = (uint32_t)offset_of(ext) & 31, w = width_of(ext);
    const uint32_t h = 32 - w, top = 0xFFFFFFFFu << h;
    uint32_t t = std::rotl(regs.d[r], (int)o);
    if constexpr (OP == INS) {
        const uint32_t val = ins_value(ext, w);
        set_flags(val >> (w - 1), val == 0);
        t = (t & ~top) | (val << h);
    } else {
        set_flags(t >> 31, (t & top) == 0);
        if constexpr (OP == EXTU)
            regs.d[n] = t >> h;
        else if constexpr (OP == EXTS)
            regs.d[n] = (uint32_t)((int32_t)t >> h);
        else if constexpr (OP == FFO)
            regs.d[n] = o + first_one(t & top, w);
        else if constexpr (OP == CHG)
            t ^= top;
        else if constexpr (OP == CLR)
            t &= ~top;
        else if constexpr (OP == SET)
            t |= top;
    }
    if constexpr (OP == CHG || OP == CLR || OP == SET || OP == INS) regs.d[r] = std::rotr(t, (int)o);
    m68k_incpc(4);
}

// Memory form: the field starts at bit (o AND 7) of the byte at EA + floor(o / 8) and spans 1-5 bytes.
// The writing forms check that every byte of the field can be written before writing any, so a fault
// restarts them with the field as it was.
template <OpInfo I, Op OP> inline void mem(uint32_t opcode) {
    const uint32_t ext = mmu_get_iword(m68k_getpc() + 2);
    uint32_t ip = m68k_getpc() + 4;
    const uint32_t base = ea::addr<I.dmode, sz_long>(dstreg<I>(opcode), ip);
    const int32_t o = offset_of(ext);
    const uint32_t w = width_of(ext);
    const uint32_t a = base + (uint32_t)(o >> 3);
    const uint32_t h = 32 - w, top = 0xFFFFFFFFu << h;
    uint32_t keep[2];
    const uint32_t v = get_bitfield(a, keep, o, (int)w) & top;
    if constexpr (OP == CHG || OP == CLR || OP == SET || OP == INS) {
        ea::probe_write(a, ((uint32_t)(o & 7) + w + 7) >> 3);
        uint32_t val;
        if constexpr (OP == INS) {
            val = ins_value(ext, w);
            set_flags(val >> (w - 1), val == 0);
        } else {
            set_flags(v >> 31, v == 0);
            val = OP == CHG ? ~v >> h : OP == CLR ? 0 : top >> h;
        }
        put_bitfield(a, keep, val, o, (int)w);
    } else {
        set_flags(v >> 31, v == 0);
        const uint32_t n = (ext >> 12) & 7;
        if constexpr (OP == EXTU)
            regs.d[n] = v >> h;
        else if constexpr (OP == EXTS)
            regs.d[n] = (uint32_t)((int32_t)v >> h);
        else if constexpr (OP == FFO)
            regs.d[n] = (uint32_t)o + first_one(v, w);
    }
    m68k_setpc(ip);
}

template <OpInfo I> inline void run(uint32_t opcode) {
    if constexpr (I.dmode == Dreg)
        reg<I, op_of<I.mnemo>()>(opcode);
    else
        mem<I, op_of<I.mnemo>()>(opcode);
}

} // namespace bitfield

template <OpInfo I> void h_BFTST(uint32_t opcode) {
    bitfield::run<I>(opcode);
}
template <OpInfo I> void h_BFEXTU(uint32_t opcode) {
    bitfield::run<I>(opcode);
}
template <OpInfo I> void h_BFCHG(uint32_t opcode) {
    bitfield::run<I>(opcode);
}
template <OpInfo I> void h_BFEXTS(uint32_t opcode) {
    bitfield::run<I>(opcode);
}
template <OpInfo I> void h_BFCLR(uint32_t opcode) {
    bitfield::run<I>(opcode);
}
template <OpInfo I> void h_BFFFO(uint32_t opcode) {
    bitfield::run<I>(opcode);
}
template <OpInfo I> void h_BFSET(uint32_t opcode) {
    bitfield::run<I>(opcode);
}
template <OpInfo I> void h_BFINS(uint32_t opcode) {
    bitfield::run<I>(opcode);
}
