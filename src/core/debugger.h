// The terminal debugger's entry points and switches used by the CPU loop, the tick, the signal handler,
// the EMUL_OP trap and the Debug hotkey. The debugger's state and commands are members of ndebug.
#pragma once

extern int debugging;  // the debugger is active: the loop calls debug() before each inner run
extern int irqindebug; // let Timer C and the SCC tick while the debugger is active
extern int ignore_irq; // neither stop nor check conditions in supervisor mode with M = 0
extern int broken_in;  // a memory dump of several lines stops after the current one

// The first call stops the CPU at the next instruction boundary; every call cancels a run to an address.
void activate_debugger();
void deactivate_debugger();
// The step hook, called by the CPU loop before each run of its inner loop while debugging is set.
void debug();
