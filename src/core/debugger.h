// The terminal debugger's entry points and switches used by the CPU loop.
#pragma once

extern int debugging;  // the debugger is active: the loop calls debug() before each inner run
extern int irqindebug; // let Timer C and the SCC tick while the debugger is active

void activate_debugger();
void debug();
