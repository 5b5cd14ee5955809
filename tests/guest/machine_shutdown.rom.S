| Ends through NF_SHUTDOWN from supervisor mode; what follows the call must never run.
#include "machine.inc"

    ROM_START 0x20000
    lea     going,%a0
    bsr     puts
    NF_SHUTDOWN name
    lea     after,%a0
    bsr     puts
    .word   0x7150

    MACHINE_ROUTINES

going:  .asciz  "shutting down\n"
after:  .asciz  "still running\n"
name:   .asciz  "NF_SHUTDOWN"
        .even
