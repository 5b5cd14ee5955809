| Resets the devices with the RESET instruction between two lines of output, then ends the program.
#include "machine.inc"

    ROM_START 0x20000
    lea     before,%a0
    bsr     puts
    reset
    lea     after,%a0
    bsr     puts
    .word   EMULOP_RETURN

    MACHINE_ROUTINES

before: .asciz  "before reset\n"
after:  .asciz  "after reset\n"
        .even
