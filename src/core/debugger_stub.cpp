// Stand-in for the terminal debugger until it is built: activation only stops the CPU loop.
#include "core/debugger.h"

#include "cpu/newcpu.h"

int debugging = 0;
int irqindebug = 0;

void activate_debugger() {
    if (debugging) return;
    debugging = 1;
    SPCFLAGS_SET(SPC_BREAK);
}

void debug() {}
