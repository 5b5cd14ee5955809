| Ends with an EMUL_OP code that has no meaning, which stops the machine with a failure status.
#include "machine.inc"

    ROM_START 0x20000
    lea     text,%a0
    bsr     puts
    moveq   #42,%d3
    .word   0x7150
    lea     after,%a0
    bsr     puts
    .word   EMULOP_RETURN

    MACHINE_ROUTINES

text:   .asciz  "about to fail\n"
after:  .asciz  "still running\n"
        .even
