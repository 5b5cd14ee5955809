| The debugger sessions' guest: enters the debugger through its EMUL_OP, then counts in D0 for ever and
| stores the count at 0x10000.
#include "machine.inc"

    ROM_START 0x8000
    lea     0x10000,%a0
    moveq   #0,%d0
    .word   0x71FF
after_trap:
loop:
    addq.l  #1,%d0
    move.l  %d0,(%a0)
loop_store_done:
    nop
    bra.s   loop
