// Handlers of the floating-point instruction front (coprocessor 1 of line F): they read the command
// word or displacement, advance the PC, check privilege, and hand the rest to the FPU.
#pragma once

#include "cpu/fpu.h"
#include "cpu/instructions/anatomy.h"

// General operation: command word at A + 2, then the operand's extension words.
template <OpInfo I> void h_FPP(uint32_t opcode) {
    const uint32_t extra = mmu_get_iword(regs.pc + 2);
    regs.pc += 4;
    fpuop_arithmetic(opcode, (uint32_t)(int32_t)(int16_t)extra);
}

template <OpInfo I> void h_FScc(uint32_t opcode) {
    const uint32_t extra = mmu_get_iword(regs.pc + 2);
    regs.pc += 4;
    fpuop_scc(opcode, (uint32_t)(int32_t)(int16_t)extra);
}

template <OpInfo I> void h_FDBcc(uint32_t opcode) {
    const uint32_t extra = mmu_get_iword(regs.pc + 2);
    regs.pc += 4;
    fpuop_dbcc(opcode, (uint32_t)(int32_t)(int16_t)extra);
}

// FTRAPcc.W (0xF27A), .L (0xF27B) and without operand (0xF27C): the operand is read and dropped, so the
// trap frame carries the next instruction's address.
template <OpInfo I> void h_FTRAPcc(uint32_t opcode) {
    const uint32_t a = regs.pc;
    regs.pc = a + 2;
    const uint32_t extra = mmu_get_iword(a + 2);
    if constexpr ((I.opcode & 7) == 2) {
        mmu_get_iword(a + 4);
        regs.pc = a + 6;
    } else if constexpr ((I.opcode & 7) == 3) {
        mmu_get_ilong(a + 4);
        regs.pc = a + 8;
    } else {
        regs.pc = a + 4;
    }
    fpuop_trapcc(opcode, a + 2, extra);
}

// FBcc.W (0xF280) and FBcc.L (0xF2C0); the branch base is the displacement's address.
template <OpInfo I> void h_FBcc(uint32_t opcode) {
    const uint32_t a = regs.pc;
    regs.pc = a + 2;
    uint32_t disp;
    if constexpr (I.opcode & 0x40) {
        disp = mmu_get_ilong(a + 2);
        regs.pc = a + 6;
    } else {
        disp = (uint32_t)(int32_t)(int16_t)mmu_get_iword(a + 2);
        regs.pc = a + 4;
    }
    fpuop_bcc(opcode, a + 2, disp);
}

template <OpInfo I> void h_FSAVE(uint32_t opcode) {
    if (!regs.s) {
        Exception(8, 0);
        return;
    }
    regs.pc += 2;
    fpuop_save(opcode);
}

template <OpInfo I> void h_FRESTORE(uint32_t opcode) {
    if (!regs.s) {
        Exception(8, 0);
        return;
    }
    regs.pc += 2;
    fpuop_restore(opcode);
}
