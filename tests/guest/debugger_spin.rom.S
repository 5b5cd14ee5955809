| A guest that only counts in D0, for the debugger's activation by the interrupt signal.
#include "machine.inc"

    ROM_START 0x8000
    moveq   #0,%d0
spin:
    addq.l  #1,%d0
    bra.s   spin
spin_end:
