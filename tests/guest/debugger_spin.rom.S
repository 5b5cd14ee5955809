| A guest that only counts in D0, for the debugger's activation by the interrupt signal.
#include "machine.inc"

    .text
    .globl  _start
_start:
    ROM_HEADER 0x8000, start

start:
    move.w  #0x2700,%sr
    moveq   #0,%d0
spin:
    addq.l  #1,%d0
    bra.s   spin
spin_end:
