// DSP56001 data-ALU operations of the parallel-move instructions.
#include "dsp/dsp_internal.h"

void dsp_mpy() {}
void dsp_mpyr() {}
void dsp_mac() {}
void dsp_macr() {}
void dsp_add() {}
void dsp_sub() {}
void dsp_cmp() {}
void dsp_cmpm() {}
void dsp_addr() {}
void dsp_subr() {}
void dsp_addl() {}
void dsp_subl() {}
void dsp_adc() {}
void dsp_sbc() {}
void dsp_tfr() {}
void dsp_tst() {}
void dsp_and() {}
void dsp_or() {}
void dsp_eor() {}
void dsp_not() {}
void dsp_lsl() {}
void dsp_lsr() {}
void dsp_rol() {}
void dsp_ror() {}
void dsp_asl() {}
void dsp_asr() {}
void dsp_abs() {}
void dsp_neg() {}
void dsp_clr() {}
void dsp_rnd() {}
