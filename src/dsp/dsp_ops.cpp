// DSP56001 instructions without a parallel move: program control, loops, special moves, bit operations.
#include "dsp/dsp_internal.h"

void opcode8h_0() {}
void opcode8h_1() {}
void dsp_tcc() {}
void opcode8h_4() {}
void dsp_movec() {}
void opcode8h_6() {}
void dsp_movem() {}
void opcode8h_8() {}
void opcode8h_a() {}
void opcode8h_b() {}
void dsp_jmp() {}
void dsp_jsr() {}
void dsp_jcc() {}
void dsp_jscc() {}
