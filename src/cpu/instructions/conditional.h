// Handlers of Scc, DBcc, TRAPcc, Bcc/BRA and BSR. The condition is fixed per handler; none of them
// changes the condition codes.
#pragma once

#include "cpu/instructions/anatomy.h"

// The sixteen conditions on the flag image (C bit 0, Z bit 6, N bit 7, V bit 11). Shifting the image left
// by 4 puts N on V's bit, so N = V is one comparison.
template <int CC> inline bool cond_true() {
    const uint32_t f = (uint32_t)cznv_get();
    if constexpr (CC == 0) return true;
    else if constexpr (CC == 1) return false;
    else if constexpr (CC == 2) return (f & 0x41) == 0;
    else if constexpr (CC == 3) return (f & 0x41) != 0;
    else if constexpr (CC == 4) return (f & 0x1) == 0;
    else if constexpr (CC == 5) return (f & 0x1) != 0;
    else if constexpr (CC == 6) return (f & 0x40) == 0;
    else if constexpr (CC == 7) return (f & 0x40) != 0;
    else if constexpr (CC == 8) return (f & 0x800) == 0;
    else if constexpr (CC == 9) return (f & 0x800) != 0;
    else if constexpr (CC == 10) return (f & 0x80) == 0;
    else if constexpr (CC == 11) return (f & 0x80) != 0;
    else if constexpr (CC == 12) return ((f ^ (f << 4)) & 0x800) == 0;
    else if constexpr (CC == 13) return ((f ^ (f << 4)) & 0x800) != 0;
    else if constexpr (CC == 14) return ((f << 4) & 0x800) == (f & 0x840);
    else return ((f << 4) & 0x800) != (f & 0x840);
}

// Scc ea: 0xFF when the condition holds, else 0; a memory destination is only written (final write).
template <OpInfo I> void h_Scc(uint32_t opcode) {
    const uint32_t v = cond_true<I.cond>() ? 0xFF : 0;
    const uint32_t r = srcreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        ea::write_dreg<sz_byte>(r, v);
        m68k_incpc(2);
    } else {
        uint32_t ip = m68k_getpc() + 2;
        const uint32_t a = ea::addr<I.smode, sz_byte>(r, ip);
        ea::commit_step<I.smode, sz_byte>(r);
        ea::commit_pc(ip);
        mmu_put_byte(a, (uint8_t)v);
    }
}

// DBcc Dn,label: the displacement is fetched first, taken or not.
template <OpInfo I> void h_DBcc(uint32_t opcode) {
    const uint32_t pc = m68k_getpc();
    const uint32_t disp = ea::sext<sz_word>(mmu_get_iword(pc + 2));
    if (cond_true<I.cond>()) {
        m68k_setpc(pc + 4);
        return;
    }
    const uint32_t r = srcreg<I>(opcode);
    const uint32_t count = regs.d[r] & 0xFFFF;
    regs.d[r] = (regs.d[r] & 0xFFFF0000u) | ((count - 1) & 0xFFFF);
    m68k_setpc(count == 0 ? pc + 4 : pc + 2 + disp);
}

// TRAPcc, TRAPcc.W #imm, TRAPcc.L #imm: the operand is read and ignored; a true condition raises vector 7
// with the next instruction stacked and the TRAPcc's own address in the frame.
template <OpInfo I> void h_TRAPcc(uint32_t opcode) {
    const uint32_t pc = m68k_getpc();
    if constexpr (I.smode == imm1) {
        mmu_get_iword(pc + 2);
        m68k_setpc(pc + 4);
    } else if constexpr (I.smode == imm2) {
        mmu_get_ilong(pc + 2);
        m68k_setpc(pc + 6);
    } else {
        m68k_setpc(pc + 2);
    }
    if (cond_true<I.cond>()) Exception(7, pc);
}

namespace branch_detail {
// Displacement and length of Bcc/BSR: .B in the opcode's low byte, .W and .L after the opcode.
template <OpInfo I> inline uint32_t disp(uint32_t opcode, uint32_t pc) {
    if constexpr (I.smode == imm1) return ea::sext<sz_word>(mmu_get_iword(pc + 2));
    else if constexpr (I.smode == imm2) return mmu_get_ilong(pc + 2);
    else return ea::sext<sz_byte>(srcreg<I>(opcode));
}
template <OpInfo I> constexpr uint32_t length() { return I.smode == imm1 ? 4 : I.smode == imm2 ? 6 : 2; }
} // namespace branch_detail

template <OpInfo I> void h_Bcc(uint32_t opcode) {
    const uint32_t pc = m68k_getpc();
    const uint32_t d = branch_detail::disp<I>(opcode, pc);
    m68k_setpc(cond_true<I.cond>() ? pc + 2 + d : pc + branch_detail::length<I>());
}

// BSR: the return address is pushed before A7 and the PC change, so a faulting push restarts the BSR.
template <OpInfo I> void h_BSR(uint32_t opcode) {
    const uint32_t pc = m68k_getpc();
    const uint32_t d = branch_detail::disp<I>(opcode, pc);
    mmu_put_long(regs.a[7] - 4, pc + branch_detail::length<I>());
    regs.a[7] -= 4;
    m68k_setpc(pc + 2 + d);
}
