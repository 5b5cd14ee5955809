| The demo image: prints a banner through the console trap, then quits.
#include "machine.inc"

    .text
    .globl  _start
_start:
    ROM_HEADER 0x20000, start

start:
    move.w  #0x2700,%sr
    lea     banner,%a0
    bsr     puts
    .word   EMULOP_RETURN

    MACHINE_ROUTINES

banner:
    .ascii  "\n"
    .ascii  "  Velkor is running.\n"
    .ascii  "  This text comes from a 68040 program in the ROM area, printed through the console trap.\n"
    .ascii  "  Boot your own EmuTOS image with [GLOBAL] EmuTOS in the configuration file, or a\n"
    .ascii  "  Linux/m68k kernel with [LILO] Kernel and Ramdisk.\n"
    .asciz  "\n"
    .even
