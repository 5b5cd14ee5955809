// Handlers of the emulator pseudo-instructions in line 7 with bit 8 set: EMULOP_RETURN (0x7100) and the
// EMUL_OP traps (0x7101-0x71FF), supervisor only, and the native-feature lookup and call (0x7300,
// 0x7301), in any mode. Each is one word; the hooks move the registers to and from the host code.
#pragma once

#include "core/emul_op.h"
#include "cpu/instructions/anatomy.h"
#include "natfeat/nf_base.h"

// Ends the CPU loop after this instruction; the PC stays on the opcode.
template <OpInfo I> void h_EMULOP_RETURN(uint32_t opcode) {
    if (!regs.s) {
        Exception(8, 0);
        return;
    }
    m68k_emulop_return();
}

// The PC advances past the opcode whatever the hook left in it (the reset code continues at the reset
// vector's PC + 2). A hook that throws skips the advance.
template <OpInfo I> void h_EMULOP(uint32_t opcode) {
    if (!regs.s) {
        Exception(8, 0);
        return;
    }
    m68k_emulop(opcode);
    regs.pc += 2;
}

template <OpInfo I> void h_NATFEAT_ID(uint32_t opcode) {
    m68k_natfeat_id();
    regs.pc += 2;
}

template <OpInfo I> void h_NATFEAT_CALL(uint32_t opcode) {
    m68k_natfeat_call();
    regs.pc += 2;
}
