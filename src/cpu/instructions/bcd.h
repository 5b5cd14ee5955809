// Handlers of decimal arithmetic (ABCD, SBCD, NBCD) and of decimal pack and unpack (PACK, UNPK).
#pragma once

#include "cpu/instructions/anatomy.h"

namespace bcd {

// Merges a decimal result into the flag image: C and X from the carry, Z only cleared, N from bit 7, V
// when the instruction computes one (NBCD keeps it).
template <bool SET_V> inline uint32_t commit(uint32_t res, uint32_t c, uint32_t v) {
    res &= 0xFF;
    const uint64_t xi = (cznv_get() & ~(uint64_t)FLAGVAL_C) | c;
    regflags.x = xi;
    uint64_t f = (xi & ~(uint64_t)FLAGVAL_N) | ((uint64_t)(res >> 7) << FLAGBIT_N);
    if constexpr (SET_V) f = (f & ~(uint64_t)FLAGVAL_V) | ((uint64_t)v << FLAGBIT_V);
    if (res != 0) f &= ~(uint64_t)FLAGVAL_Z;
    cznv_set(f);
    return res;
}

// t + s + X, decimal-corrected; defined for every byte pair, decimal or not.
inline uint32_t abcd(uint32_t t, uint32_t s) {
    const uint32_t x = regflags.x & 1;
    const uint32_t lo = (s & 0x0F) + (t & 0x0F) + x;
    const uint32_t raw = (s & 0xF0) + (t & 0xF0) + lo;
    uint32_t res = raw + (lo > 9 ? 6 : 0);
    const uint32_t c = (res & 0x3F0) > 0x90;
    if (c) res += 0x60;
    return commit<true>(res, c, ((~raw & res) >> 7) & 1);
}

// t - s - X, decimal-corrected.
inline uint32_t sbcd(uint32_t t, uint32_t s) {
    const int32_t x = (int32_t)(regflags.x & 1);
    const int32_t lo = (int32_t)(t & 0x0F) - (int32_t)(s & 0x0F) - x;
    const int32_t raw = (int32_t)(t & 0xF0) - (int32_t)(s & 0xF0) + lo;
    const int32_t adj = lo < 0 ? raw - 6 : raw;
    const uint32_t c = adj < 0;
    const int32_t res = raw < 0 ? adj - 0x60 : adj;
    return commit<true>((uint32_t)res, c, (((uint32_t)raw & ~(uint32_t)res) >> 7) & 1);
}

// 0 - t - X in 16-bit arithmetic, decimal-corrected; V is kept.
inline uint32_t nbcd(uint32_t t) {
    uint32_t lo = (0u - (t & 0x0F) - (uint32_t)(regflags.x & 1)) & 0xFFFF;
    if (lo > 9) lo = (lo - 6) & 0xFFFF;
    uint32_t res = (lo - (t & 0xF0)) & 0xFFFF;
    const uint32_t c = (res & 0x1F0) > 0x90;
    if (c) res -= 0x60;
    return commit<false>(res, c, 0);
}

// ABCD and SBCD: Dy,Dx, or -(Ay),-(Ax) with fixup guarding Ay across the destination read.
template <OpInfo I, bool SUB> inline void two_operand(uint32_t opcode) {
    const uint32_t y = srcreg<I>(opcode), x = dstreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        const uint32_t s = regs.d[y] & 0xFF, t = regs.d[x] & 0xFF;
        ea::write_dreg<sz_byte>(x, SUB ? sbcd(t, s) : abcd(t, s));
        m68k_incpc(2);
    } else {
        const uint32_t sa = regs.a[y] - areg_byteinc[y];
        const uint32_t s = mmu_get_byte(sa);
        fixup.flag = 1;
        fixup.reg = (int32_t)y;
        fixup.value = regs.a[y];
        regs.a[y] = sa;
        const uint32_t da = regs.a[x] - areg_byteinc[x];
        const uint32_t t = mmu_get_byte(da);
        regs.a[x] = da;
        fixup.flag = 0;
        const uint32_t r = SUB ? sbcd(t, s) : abcd(t, s);
        ea::commit_pc(m68k_getpc() + 2);
        mmu_put_byte(da, (uint8_t)r);
    }
}

} // namespace bcd

template <OpInfo I> void h_ABCD(uint32_t opcode) {
    bcd::two_operand<I, false>(opcode);
}
template <OpInfo I> void h_SBCD(uint32_t opcode) {
    bcd::two_operand<I, true>(opcode);
}

template <OpInfo I> void h_NBCD(uint32_t opcode) {
    const uint32_t r = srcreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        ea::write_dreg<sz_byte>(r, bcd::nbcd(regs.d[r] & 0xFF));
        m68k_incpc(2);
    } else {
        uint32_t ip = m68k_getpc() + 2;
        const uint32_t a = ea::addr<I.smode, sz_byte>(r, ip);
        const uint32_t t = mmu_get_byte(a);
        ea::commit_step<I.smode, sz_byte>(r);
        const uint32_t res = bcd::nbcd(t);
        ea::commit_pc(ip);
        mmu_put_byte(a, (uint8_t)res);
    }
}

// PACK: two unpacked digits (plus the adjustment) to one packed byte. The memory form reads both source
// bytes and the adjustment before any register moves; the source register drops by two byte steps, so
// it ends on the high digit for A7 as for the other registers.
template <OpInfo I> void h_PACK(uint32_t opcode) {
    const uint32_t r = srcreg<I>(opcode), d = dstreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        const uint32_t v = regs.d[r] + mmu_get_iword(m68k_getpc() + 2);
        ea::write_dreg<sz_byte>(d, ((v >> 4) & 0xF0) | (v & 0x0F));
        m68k_incpc(4);
    } else {
        const uint32_t step = areg_byteinc[r];
        const uint32_t lo = mmu_get_byte(regs.a[r] - step);
        const uint32_t hi = mmu_get_byte(regs.a[r] - 2 * step);
        const uint32_t v = ((hi << 8) | lo) + mmu_get_iword(m68k_getpc() + 2);
        regs.a[r] -= 2 * step;
        regs.a[d] -= areg_byteinc[d];
        ea::commit_pc(m68k_getpc() + 4);
        mmu_put_byte(regs.a[d], (uint8_t)(((v >> 4) & 0xF0) | (v & 0x0F)));
    }
}

// UNPK: one packed byte to two digits in the low nibbles of a word, plus the adjustment.
template <OpInfo I> void h_UNPK(uint32_t opcode) {
    const uint32_t r = srcreg<I>(opcode), d = dstreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        const uint32_t b = regs.d[r];
        const uint32_t u = ((b << 4) & 0x0F00) | (b & 0x0F);
        ea::write_dreg<sz_word>(d, u + mmu_get_iword(m68k_getpc() + 2));
        m68k_incpc(4);
    } else {
        const uint32_t b = mmu_get_byte(regs.a[r] - areg_byteinc[r]);
        const uint32_t adj = mmu_get_iword(m68k_getpc() + 2);
        regs.a[r] -= areg_byteinc[r];
        regs.a[d] -= 2;
        ea::commit_pc(m68k_getpc() + 4);
        mmu_put_word(regs.a[d], (uint16_t)((((b << 4) & 0x0F00) | (b & 0x0F)) + adj));
    }
}
