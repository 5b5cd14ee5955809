// The DSP56001 interpreter: the instruction step with its decode tables, hardware loops and interrupts.
#pragma once

#include <cstdint>

// Executes one instruction of dsp_core (fetch, decode, parallel move, loops, interrupts).
void dsp56k_execute_instruction();
// Whether the interrupt logic would take a source at the end of the current step; no side effects.
bool dsp_interrupt_due();
