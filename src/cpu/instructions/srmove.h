// Handlers of MOVE from SR, MOVE from CCR, MOVE to CCR and MOVE to SR. All four move words; the
// effective address is the group's only operand.
#pragma once

#include "cpu/instructions/anatomy.h"

// MVSR2.W is MOVE SR,ea (privileged), MVSR2.B is MOVE CCR,ea (the word with the upper byte 0).
template <OpInfo I> void h_MVSR2(uint32_t opcode) {
    constexpr bool whole_sr = I.size == sz_word;
    if constexpr (whole_sr) {
        if (!regs.s) {
            Exception(8, 0);
            return;
        }
    }
    const uint32_t r = srcreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        MakeSR();
        ea::write_dreg<sz_word>(r, whole_sr ? regs.sr : (regs.sr & 0xFF));
        regs.pc += 2;
    } else {
        uint32_t ip = regs.pc + 2;
        const uint32_t a = ea::addr<I.smode, sz_word>(r, ip);
        ea::commit_step<I.smode, sz_word>(r);
        MakeSR();
        ea::commit_pc(ip);
        mmu_put_word(a, whole_sr ? regs.sr : (regs.sr & 0xFF));
    }
}

// MV2SR.B is MOVE ea,CCR (the low byte of the source word), MV2SR.W is MOVE ea,SR (privileged).
template <OpInfo I> void h_MV2SR(uint32_t opcode) {
    constexpr bool whole_sr = I.size == sz_word;
    if constexpr (whole_sr) {
        if (!regs.s) {
            Exception(8, 0);
            return;
        }
    }
    uint32_t ip = regs.pc + 2;
    // Always a word operand: (An)+ and -(An) step by 2 and the immediate is a whole word.
    const uint32_t v = ea::read<I.smode, sz_word>(srcreg<I>(opcode), ip);
    regs.pc = ip;
    if constexpr (whole_sr) {
        regs.sr = (uint16_t)v;
        MakeFromSR();
    } else {
        flags::set_ccr(v);
    }
}
