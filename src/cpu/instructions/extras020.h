// Handlers of the 68020-and-later extras: CHK2 and CMP2, CAS and CAS2, MOVES, and CALLM and RTM (which the
// 68040 does not have).
#pragma once

#include "cpu/instructions/anatomy.h"
#include "cpu/instructions/hostflags.h"

namespace extras {

// Register 0-15 of the register file: D0-D7, then A0-A7.
inline uint32_t &rn(uint32_t n) {
    return (n & 8) ? regs.a[n & 7] : regs.d[n & 7];
}

} // namespace extras

// CHK2/CMP2 <ea>,Rn: bounds pair at the EA (lower, then upper). Rn is out of bounds exactly when
// (Rn - lower) > (upper - lower) as unsigned numbers, which takes signed and unsigned pairs alike (the
// logically smaller bound first); a data register is compared at the operation size, an address
// register with the bounds sign-extended to 32 bits. CHK2 traps out of bounds.
template <OpInfo I> void h_CHK2(uint32_t opcode) {
    constexpr int SZ = I.size;
    const uint32_t pc = m68k_getpc();
    const uint32_t ext = mmu_get_iword(pc + 2);
    const uint32_t r = extras::rn(ext >> 12);
    uint32_t ip = pc + 4;
    const uint32_t a = ea::addr<I.dmode, SZ>(dstreg<I>(opcode), ip);
    uint32_t lo = ea::read_mem<SZ>(a);
    uint32_t hi = ea::read_mem<SZ>(a + ea::bytes<SZ>());
    uint32_t v, m;
    if (ext & 0x8000) {
        v = r;
        lo = ea::sext<SZ>(lo);
        hi = ea::sext<SZ>(hi);
        m = 0xFFFFFFFFu;
    } else {
        m = ea::mask<SZ>();
        v = r & m;
    }
    const uint32_t z = v == lo || v == hi;
    const uint32_t c = ((v - lo) & m) > ((hi - lo) & m);
    cznv_set((cznv_get() & ~(uint64_t)(FLAGVAL_Z | FLAGVAL_C)) | ((uint64_t)z << FLAGBIT_Z) |
                    ((uint64_t)c << FLAGBIT_C));
    m68k_setpc(ip);
    if ((ext & 0x800) && c) Exception(6, pc);
}

// CAS Dc,Du,<ea>: compare, then write Du (final-write rule) or load Dc.
template <OpInfo I> void h_CAS(uint32_t opcode) {
    constexpr int SZ = I.size;
    const uint32_t ext = mmu_get_iword(m68k_getpc() + 2);
    const uint32_t rn = dstreg<I>(opcode);
    uint32_t ip = m68k_getpc() + 4;
    const uint32_t a = ea::addr<I.dmode, SZ>(rn, ip);
    const uint32_t m = ea::read_mem<SZ>(a);
    ea::commit_step<I.dmode, SZ>(rn);
    const uint32_t dc = ext & 7;
    cznv_set(hostflags::cmp<SZ>(m, regs.d[dc]));
    if (cznv_get() & FLAGVAL_Z) {
        ea::commit_pc(ip);
        ea::write_mem<SZ>(a, regs.d[(ext >> 6) & 7]);
    } else {
        ea::write_dreg<SZ>(dc, m);
        m68k_setpc(ip);
    }
}

// CAS2 Dc1:Dc2,Du1:Du2,(Rn1):(Rn2). Both destinations are checked for write access before the first
// write, so a fault restarts an operation of which nothing has happened.
template <OpInfo I> void h_CAS2(uint32_t opcode) {
    constexpr int SZ = I.size;
    const uint32_t ext = mmu_get_ilong(m68k_getpc() + 2);
    const uint32_t e1 = ext >> 16, e2 = ext & 0xFFFF;
    const uint32_t a1 = extras::rn(e1 >> 12), a2 = extras::rn(e2 >> 12);
    const uint32_t m1 = ea::read_mem<SZ>(a1);
    const uint32_t m2 = ea::read_mem<SZ>(a2);
    const uint32_t c1 = e1 & 7, c2 = e2 & 7;
    const bool eq1 = ((m1 ^ regs.d[c1]) & ea::mask<SZ>()) == 0;
    if (eq1 && ((m2 ^ regs.d[c2]) & ea::mask<SZ>()) == 0) {
        ea::probe_write(a1, ea::bytes<SZ>());
        ea::probe_write(a2, ea::bytes<SZ>());
        cznv_set(hostflags::cmp<SZ>(m2, regs.d[c2]));
        ea::write_mem<SZ>(a1, regs.d[(e1 >> 6) & 7]);
        ea::write_mem<SZ>(a2, regs.d[(e2 >> 6) & 7]);
    } else {
        if (eq1)
            cznv_set(hostflags::cmp<SZ>(m2, regs.d[c2]));
        else
            cznv_set(hostflags::cmp<SZ>(m1, regs.d[c1]));
        ea::write_dreg<SZ>(c2, m2);
        ea::write_dreg<SZ>(c1, m1);
    }
    m68k_incpc(6);
}

// MOVES Rn,<ea> / MOVES <ea>,Rn: privileged move in the address space that DFC or SFC names.
template <OpInfo I> void h_MOVES(uint32_t opcode) {
    constexpr int SZ = I.size;
    if (!regs.s) {
        Exception(8, 0);
        return;
    }
    const uint32_t ext = mmu_get_iword(m68k_getpc() + 2);
    const uint32_t rn = dstreg<I>(opcode);
    uint32_t ip = m68k_getpc() + 4;
    if (ext & 0x800) {
        const uint32_t v = extras::rn(ext >> 12);
        const uint32_t a = ea::addr<I.dmode, SZ>(rn, ip);
        ea::commit_step<I.dmode, SZ>(rn);
        ea::commit_pc(ip);
        if constexpr (SZ == sz_byte)
            dfc_put_byte(a, (uint8_t)v);
        else if constexpr (SZ == sz_word)
            dfc_put_word(a, (uint16_t)v);
        else
            dfc_put_long(a, v);
    } else {
        const uint32_t a = ea::addr<I.dmode, SZ>(rn, ip);
        uint32_t v;
        if constexpr (SZ == sz_byte)
            v = sfc_get_byte(a);
        else if constexpr (SZ == sz_word)
            v = sfc_get_word(a);
        else
            v = sfc_get_long(a);
        ea::commit_step<I.dmode, SZ>(rn);
        if (ext & 0x8000)
            regs.a[(ext >> 12) & 7] = ea::sext<SZ>(v);
        else
            ea::write_dreg<SZ>((ext >> 12) & 7, v);
        m68k_setpc(ip);
    }
}

// CALLM and RTM: the 68040 has no module instructions; the illegal-instruction frame stacks the
// instruction's own address.
template <OpInfo I> void h_CALLM(uint32_t opcode) {
    op_illg(opcode);
}
template <OpInfo I> void h_RTM(uint32_t opcode) {
    op_illg(opcode);
}
