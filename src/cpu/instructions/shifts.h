// Handlers of the shifts and rotates: ASL/ASR, LSL/LSR, ROXL/ROXR and ROL/ROR on a data register (count
// 1-8 in the opcode or 0-63 in a register) and by one place on a memory word.
#pragma once

#include "cpu/instructions/anatomy.h"

namespace shift {

enum Kind { AS, LS, ROX, RO };

template <int MN> constexpr Kind kind_of() {
    if constexpr (MN == i_ASL || MN == i_ASR || MN == i_ASLW || MN == i_ASRW)
        return AS;
    else if constexpr (MN == i_LSL || MN == i_LSR || MN == i_LSLW || MN == i_LSRW)
        return LS;
    else if constexpr (MN == i_ROXL || MN == i_ROXR || MN == i_ROXLW || MN == i_ROXRW)
        return ROX;
    else
        return RO;
}
template <int MN> constexpr bool left_of() {
    return MN == i_ASL || MN == i_LSL || MN == i_ROXL || MN == i_ROL || MN == i_ASLW || MN == i_LSLW ||
           MN == i_ROXLW || MN == i_ROLW;
}

// Shifts or rotates the SZ-bit value v by cnt places (0-63; the caller has not reduced it) and stores the
// condition codes, and X where the operation sets it. Every host shift is done on 64 bits with a count
// below 64, so counts of the operand width and more never meet the host's modulo behaviour. ZERO: the
// count may be 0 (register counts).
template <Kind K, bool LEFT, int SZ, bool ZERO> inline uint32_t apply(uint32_t v, uint32_t cnt) {
    constexpr uint32_t S = 8 * ea::bytes<SZ>();
    constexpr uint64_t M = ea::mask<SZ>();
    uint64_t r;
    uint32_t c, vf = 0;
    if constexpr (K == AS || K == LS) {
        if (ZERO && cnt == 0) {
            flags::logic<SZ>(v);
            return v;
        }
        if constexpr (LEFT) {
            const uint64_t t = (uint64_t)v << cnt;
            r = t & M;
            c = (uint32_t)(t >> S) & 1;
            if constexpr (K == AS) {
                if (cnt < S) {
                    const uint64_t hi = (~0ull << (S - 1 - cnt)) & M;
                    const uint64_t top = v & hi;
                    vf = top != 0 && top != hi;
                } else {
                    vf = v != 0;
                }
            }
        } else if constexpr (K == AS) {
            const int64_t sv = (int32_t)ea::sext<SZ>(v);
            r = (uint64_t)(sv >> cnt) & M;
            c = (uint32_t)(sv >> (cnt - 1)) & 1;
        } else {
            r = (uint64_t)v >> cnt;
            c = (uint32_t)((uint64_t)v >> (cnt - 1)) & 1;
        }
        regflags.x = c;
    } else if constexpr (K == ROX) {
        // A register count is taken modulo S + 1; an immediate count (1-8) is always below it.
        const uint32_t n = ZERO ? cnt % (S + 1) : cnt;
        if (ZERO && n == 0) {
            c = (uint32_t)regflags.x & 1;
            r = v;
        } else {
            // The S + 1 bits of X:v rotate as one word.
            constexpr uint64_t M1 = (M << 1) | 1;
            const uint64_t w = ((uint64_t)(regflags.x & 1) << S) | v;
            const uint64_t t =
                LEFT ? ((w << n) | (w >> (S + 1 - n))) & M1 : ((w >> n) | (w << (S + 1 - n))) & M1;
            r = t & M;
            c = (uint32_t)(t >> S) & 1;
            regflags.x = c;
        }
    } else {
        if (ZERO && cnt == 0) {
            flags::logic<SZ>(v);
            return v;
        }
        const uint32_t k = cnt & (S - 1);
        const uint64_t w = v;
        r = LEFT ? ((w << k) | (w >> (S - k))) & M : ((w >> k) | (w << (S - k))) & M;
        c = LEFT ? (uint32_t)r & 1 : (uint32_t)(r >> (S - 1)) & 1;
    }
    cznv_set(flags::image(c, r == 0, (uint32_t)(r >> (S - 1)) & 1, vf));
    return (uint32_t)r;
}

// Register forms: count in the opcode (#1-8) or in D[c] (low six bits), operand D[y].
template <OpInfo I> inline void reg(uint32_t opcode) {
    constexpr Kind K = kind_of<I.mnemo>();
    const uint32_t y = dstreg<I>(opcode);
    uint32_t cnt;
    if constexpr (I.smode == Dreg)
        cnt = regs.d[srcreg<I>(opcode)] & 63;
    else
        cnt = (uint32_t)imm8_table[srcreg<I>(opcode)];
    const uint32_t r =
        apply<K, left_of<I.mnemo>(), I.size, I.smode == Dreg>(regs.d[y] & ea::mask<I.size>(), cnt);
    ea::write_dreg<I.size>(y, r);
    m68k_incpc(2);
}

// Memory forms: one word shifted by one place, read-modify-write under the final-write rule.
template <OpInfo I> inline void mem(uint32_t opcode) {
    constexpr Kind K = kind_of<I.mnemo>();
    const uint32_t rn = srcreg<I>(opcode);
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t a = ea::addr<I.smode, sz_word>(rn, ip);
    const uint32_t v = mmu_get_word(a);
    ea::commit_step<I.smode, sz_word>(rn);
    const uint32_t u = apply<K, left_of<I.mnemo>(), sz_word, false>(v, 1);
    ea::commit_pc(ip);
    mmu_put_word(a, (uint16_t)u);
}

} // namespace shift

template <OpInfo I> void h_ASR(uint32_t opcode) {
    shift::reg<I>(opcode);
}
template <OpInfo I> void h_ASL(uint32_t opcode) {
    shift::reg<I>(opcode);
}
template <OpInfo I> void h_LSR(uint32_t opcode) {
    shift::reg<I>(opcode);
}
template <OpInfo I> void h_LSL(uint32_t opcode) {
    shift::reg<I>(opcode);
}
template <OpInfo I> void h_ROL(uint32_t opcode) {
    shift::reg<I>(opcode);
}
template <OpInfo I> void h_ROR(uint32_t opcode) {
    shift::reg<I>(opcode);
}
template <OpInfo I> void h_ROXL(uint32_t opcode) {
    shift::reg<I>(opcode);
}
template <OpInfo I> void h_ROXR(uint32_t opcode) {
    shift::reg<I>(opcode);
}
template <OpInfo I> void h_ASRW(uint32_t opcode) {
    shift::mem<I>(opcode);
}
template <OpInfo I> void h_ASLW(uint32_t opcode) {
    shift::mem<I>(opcode);
}
template <OpInfo I> void h_LSRW(uint32_t opcode) {
    shift::mem<I>(opcode);
}
template <OpInfo I> void h_LSLW(uint32_t opcode) {
    shift::mem<I>(opcode);
}
template <OpInfo I> void h_ROLW(uint32_t opcode) {
    shift::mem<I>(opcode);
}
template <OpInfo I> void h_RORW(uint32_t opcode) {
    shift::mem<I>(opcode);
}
template <OpInfo I> void h_ROXLW(uint32_t opcode) {
    shift::mem<I>(opcode);
}
template <OpInfo I> void h_ROXRW(uint32_t opcode) {
    shift::mem<I>(opcode);
}
