// The 68k disassembler: text from the decode records, extension words read through the CPU's own
// translation, and the register dump.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cpu/instructions/opinfo.h"

extern int64_t m68kpc_offset;

// Formats one operand at the disassembly position; appends to buf (or prints it when buf is null).
// Returns the immediate value for modes 12-15, else 0.
int32_t ShowEA(int reg, int mode, int size, char *buf);
// Prints cnt lines to standard output; access faults propagate.
void m68k_disasm(uint32_t addr, uint32_t *nextpc, int cnt);
// Prints cnt lines to f; a fault ends that line with " unknown address". cnt 0 only computes *nextpc.
void newm68k_disasm(FILE *f, uint32_t addr, uint32_t *nextpc, unsigned int cnt);
// Register dump and the current instruction.
void m68k_dumpstate(uint32_t *nextpc);
