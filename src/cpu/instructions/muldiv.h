// Handlers of multiply and divide. The word forms compute in the handler; the long forms read their
// extension word and operand and leave the arithmetic to m68k_mull and m68k_divl.
#pragma once

#include "cpu/instructions/anatomy.h"
#include "cpu/instructions/hostflags.h"

namespace muldiv {

template <OpInfo I, bool SIGNED> inline void mul_w(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t s = ea::read<I.smode, sz_word>(srcreg<I>(opcode), ip);
    const uint32_t d = dstreg<I>(opcode);
    uint32_t p;
    if constexpr (SIGNED)
        p = (uint32_t)((int32_t)(int16_t)s * (int32_t)(int16_t)regs.d[d]);
    else
        p = (s & 0xFFFF) * (regs.d[d] & 0xFFFF);
    flags::logic<sz_long>(p);
    regs.d[d] = p;
    m68k_setpc(ip);
}

// Quotient overflow: N = V = 1, C = 0, Z and the rest of the image kept.
inline void div_overflow() {
    cznv_set((cznv_get() & ~(uint64_t)FLAGVAL_C) | FLAGVAL_N | FLAGVAL_V);
}

template <OpInfo I, bool SIGNED> inline void div_w(uint32_t opcode) {
    const uint32_t ia = m68k_getpc();
    uint32_t ip = ia + 2;
    const uint32_t s = ea::read<I.smode, sz_word>(srcreg<I>(opcode), ip);
    const uint32_t d = dstreg<I>(opcode);
    const uint32_t e = regs.d[d];
    m68k_setpc(ip);
    if (__builtin_expect(s == 0, 0)) {
        cznv_set(cznv_get() & ~(uint64_t)FLAGVAL_V);
        Exception(5, ia);
        return;
    }
    uint32_t q, r;
    if constexpr (SIGNED) {
        const int32_t ev = (int32_t)e, sv = (int16_t)s;
        // 0x80000000 / -1 would trap the host's divide; its quotient +2^31 overflows 16 bits anyway.
        if (__builtin_expect(ev == INT32_MIN && sv == -1, 0)) {
            div_overflow();
            return;
        }
        const int32_t qv = ev / sv;
        if (qv < -32768 || qv > 32767) {
            div_overflow();
            return;
        }
        q = (uint32_t)qv;
        r = (uint32_t)(ev % sv);
    } else {
        q = e / s;
        if (q > 0xFFFF) {
            div_overflow();
            return;
        }
        r = e - q * s;
    }
    flags::logic<sz_word>(q);
    regs.d[d] = (r << 16) | (q & 0xFFFF);
}

// MULL and DIVL: the extension word comes first, then the operand's own extension words.
template <OpInfo I> inline uint32_t long_operand(uint32_t opcode, uint32_t &ip, uint32_t &ext) {
    ext = mmu_get_iword(ip);
    ip += 2;
    return ea::read<I.dmode, sz_long>(dstreg<I>(opcode), ip);
}

} // namespace muldiv

template <OpInfo I> void h_MULU(uint32_t opcode) {
    muldiv::mul_w<I, false>(opcode);
}
template <OpInfo I> void h_MULS(uint32_t opcode) {
    muldiv::mul_w<I, true>(opcode);
}
template <OpInfo I> void h_DIVU(uint32_t opcode) {
    muldiv::div_w<I, false>(opcode);
}
template <OpInfo I> void h_DIVS(uint32_t opcode) {
    muldiv::div_w<I, true>(opcode);
}

template <OpInfo I> void h_MULL(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2, ext;
    const uint32_t s = muldiv::long_operand<I>(opcode, ip, ext);
    m68k_setpc(ip);
    m68k_mull(opcode, s, (uint16_t)ext);
}

template <OpInfo I> void h_DIVL(uint32_t opcode) {
    const uint32_t ia = m68k_getpc();
    uint32_t ip = ia + 2, ext;
    const uint32_t s = muldiv::long_operand<I>(opcode, ip, ext);
    m68k_setpc(ip);
    m68k_divl(opcode, s, (uint16_t)ext, ia);
}
