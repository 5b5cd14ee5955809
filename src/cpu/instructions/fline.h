// Handlers of the 68040's own line-F instructions outside the FPU: CINV and CPUSH, PFLUSH and PTEST, and
// MOVE16.
#pragma once

#include "cpu/instructions/anatomy.h"
#include "cpu/mmu.h"

namespace fline {

// CINV and CPUSH: no cache is modelled; only the physical accessors' page caches are emptied.
inline void cache_op() {
    if (!regs.s) {
        Exception(8, 0);
        return;
    }
    flush_phys_page_caches();
    regs.pc += 2;
}

// Copies the 16-byte line at src to dst (both aligned), one long read and written at a time. fault_pc
// stays on the instruction: a fault restarts the whole copy.
inline void copy_line(uint32_t src, uint32_t dst) {
    for (uint32_t k = 0; k < 16; k += 4)
        mmu_put_long(dst + k, mmu_get_long(src + k));
}

} // namespace fline

template <OpInfo I> void h_CINVL(uint32_t opcode) {
    fline::cache_op();
}
template <OpInfo I> void h_CINVP(uint32_t opcode) {
    fline::cache_op();
}
template <OpInfo I> void h_CINVA(uint32_t opcode) {
    fline::cache_op();
}
template <OpInfo I> void h_CPUSHL(uint32_t opcode) {
    fline::cache_op();
}
template <OpInfo I> void h_CPUSHP(uint32_t opcode) {
    fline::cache_op();
}
template <OpInfo I> void h_CPUSHA(uint32_t opcode) {
    fline::cache_op();
}

// PFLUSH and PTEST: decoded and carried out by the MMU.
template <OpInfo I> void h_MMUOP(uint32_t opcode) {
    if (!regs.s) {
        Exception(8, 0);
        return;
    }
    regs.pc += 2;
    mmu_op(opcode, 0);
}

// MOVE16: (Ax)+,(Ay)+ with Ay in the extension word, or one address register and an absolute long. The
// addresses used have their low four bits cleared; the registers step by 16 after the last write.
template <OpInfo I> void h_MOVE16(uint32_t opcode) {
    if constexpr (I.smode == Aipi && I.dmode == Aipi) {
        const uint32_t ax = srcreg<I>(opcode);
        const uint32_t ay = (mmu_get_iword(regs.pc + 2) >> 12) & 7;
        fline::copy_line(regs.a[ax] & ~15u, regs.a[ay] & ~15u);
        if (ax != ay) regs.a[ax] += 16;
        regs.a[ay] += 16;
        regs.pc += 4;
    } else {
        constexpr bool TO_REG = I.smode == absl; // (xxx).L,(Ay)+ and (xxx).L,(Ay)
        constexpr int RMODE = TO_REG ? I.dmode : I.smode;
        const uint32_t ay = TO_REG ? dstreg<I>(opcode) : srcreg<I>(opcode);
        const uint32_t abs = mmu_get_ilong(regs.pc + 2) & ~15u;
        const uint32_t reg = regs.a[ay] & ~15u;
        if constexpr (TO_REG)
            fline::copy_line(abs, reg);
        else
            fline::copy_line(reg, abs);
        if constexpr (RMODE == Aipi) regs.a[ay] += 16;
        regs.pc += 6;
    }
}
