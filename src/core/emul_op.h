// EMUL_OP traps: the host routines that the pseudo-opcodes 0x7100-0x71FF reach from supervisor mode.
#pragma once

#include <cstdint>

// The registers handed to EmulOp; A7 is the active stack pointer.
struct M68kRegisters {
    uint32_t d[8];
    uint32_t a[8];
    uint16_t sr;
};

// Hook of 0x7100: ends the CPU loop and so the program.
void m68k_emulop_return();
// Hook of 0x7101-0x71FF: runs EmulOp on a copy of D0-D7, A0-A7 and SR and applies the copy afterwards.
void m68k_emulop(uint32_t opcode);
void EmulOp(uint32_t opcode, M68kRegisters *r);
