// Handlers of the single-bit operations BTST, BCHG, BCLR and BSET (bit number in a data register or an
// extension word; a whole data register or one memory byte) and of MOVEP.
#pragma once

#include "cpu/instructions/anatomy.h"

namespace bitop {

enum Op { TST, CHG, CLR, SET };

// The bit number comes from D[r] (dynamic form, read first) or from the first extension word (static
// form); the operand is the whole data register (bit number mod 32) or a byte (mod 8).
template <OpInfo I, Op OP> inline void run(uint32_t opcode) {
    constexpr bool REG = I.dmode == Dreg;
    constexpr uint32_t BITS = REG ? 31 : 7;
    uint32_t ip = m68k_getpc() + 2;
    uint32_t bit;
    if constexpr (I.smode == Dreg) {
        bit = regs.d[srcreg<I>(opcode)] & BITS;
    } else {
        bit = mmu_get_iword(ip) & BITS;
        ip += 2;
    }
    const uint32_t m = 1u << bit;
    const uint32_t rn = dstreg<I>(opcode);
    uint32_t a = 0, v;
    if constexpr (REG)
        v = regs.d[rn];
    else if constexpr (I.dmode == imm)
        v = ea::read_imm<sz_byte>(ip);
    else {
        a = ea::addr<I.dmode, sz_byte>(rn, ip);
        v = mmu_get_byte(a);
        ea::commit_step<I.dmode, sz_byte>(rn);
    }
    cznv_set((cznv_get() & ~(uint64_t)FLAGVAL_Z) | ((uint64_t)((v & m) == 0) << FLAGBIT_Z));
    if constexpr (OP == CHG)
        v ^= m;
    else if constexpr (OP == CLR)
        v &= ~m;
    else if constexpr (OP == SET)
        v |= m;
    if constexpr (REG) {
        if constexpr (OP != TST) regs.d[rn] = v;
        m68k_setpc(ip);
    } else if constexpr (OP == TST) {
        m68k_setpc(ip);
    } else {
        ea::commit_pc(ip);
        mmu_put_byte(a, (uint8_t)v);
    }
}

} // namespace bitop

template <OpInfo I> void h_BTST(uint32_t opcode) {
    bitop::run<I, bitop::TST>(opcode);
}
template <OpInfo I> void h_BCHG(uint32_t opcode) {
    bitop::run<I, bitop::CHG>(opcode);
}
template <OpInfo I> void h_BCLR(uint32_t opcode) {
    bitop::run<I, bitop::CLR>(opcode);
}
template <OpInfo I> void h_BSET(uint32_t opcode) {
    bitop::run<I, bitop::SET>(opcode);
}

// MOVEP.W/L (d16,Ay),Dx: bytes at A, A+2 (, A+4, A+6), most significant first; Dx is written after the
// last read, so a fault leaves it unchanged.
template <OpInfo I> void h_MVPMR(uint32_t opcode) {
    const uint32_t ay = srcreg<I>(opcode), dx = dstreg<I>(opcode);
    const uint32_t a = regs.a[ay] + (uint32_t)(int32_t)(int16_t)mmu_get_iword(m68k_getpc() + 2);
    uint32_t v = mmu_get_byte(a) << 8;
    v |= mmu_get_byte(a + 2);
    if constexpr (I.size == sz_long) {
        v = (v << 8) | mmu_get_byte(a + 4);
        v = (v << 8) | mmu_get_byte(a + 6);
    }
    ea::write_dreg<I.size>(dx, v);
    m68k_incpc(4);
}

// MOVEP.W/L Dx,(d16,Ay): byte writes with fault_pc left on the instruction, which a fault restarts whole.
template <OpInfo I> void h_MVPRM(uint32_t opcode) {
    const uint32_t v = regs.d[srcreg<I>(opcode)];
    const uint32_t a =
        regs.a[dstreg<I>(opcode)] + (uint32_t)(int32_t)(int16_t)mmu_get_iword(m68k_getpc() + 2);
    if constexpr (I.size == sz_long) {
        mmu_put_byte(a, (uint8_t)(v >> 24));
        mmu_put_byte(a + 2, (uint8_t)(v >> 16));
        mmu_put_byte(a + 4, (uint8_t)(v >> 8));
        mmu_put_byte(a + 6, (uint8_t)v);
    } else {
        mmu_put_byte(a, (uint8_t)(v >> 8));
        mmu_put_byte(a + 2, (uint8_t)v);
    }
    m68k_incpc(4);
}
