| Counts its boots in plain I/O-area memory (which a reboot leaves alone) and waits on the first boot
| for the host to reboot the machine; the second boot ends the program.
#include "machine.inc"

    .equ    BOOTS, 0xFA0000

    ROM_START 0x20000
    addq.l  #1,BOOTS
    cmpi.l  #1,BOOTS
    bne     second
    lea     first,%a0
    bsr     puts
    | Long enough for many ticks; the reboot normally comes within a few of them.
    move.l  #0x20000000,%d1
1:  subq.l  #1,%d1
    bne     1b
    lea     late,%a0
    bsr     puts
    .word   EMULOP_RETURN
second:
    lea     again,%a0
    bsr     puts
    .word   EMULOP_RETURN

    MACHINE_ROUTINES

first:  .asciz  "first boot\n"
again:  .asciz  "second boot\n"
late:   .asciz  "no reboot came\n"
        .even
