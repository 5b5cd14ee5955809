| A tiny Linux/m68k "kernel": an ELF program linked at 0x1000 that prints the boot-information records the
| loader put behind its end, reboots once through the loader's ROM stub (which reloads it) and then ends.
| A flag in its data shows whether the second run got a freshly loaded image.
#include "machine.inc"

    .equ    BOOTS, 0xFA0000         | boot counter in plain I/O-area memory, which no reboot clears
    .equ    ROM_REBOOT, 0xE00030    | the loader's reboot code

    .text
    .globl  _start
_start:
    lea     started,%a0
    bsr     puts
    tst.b   dirty
    beq     1f
    lea     stale,%a0
    bsr     puts
1:  move.b  #1,dirty

    lea     at,%a0
    bsr     puts
    move.l  #_end,%d0
    bsr     puthex
    lea     newline,%a0
    bsr     puts

    lea     _end,%a3
    suba.l  %a4,%a4
record:
    moveq   #0,%d3
    move.w  (%a3),%d3               | tag
    beq     records_done
    moveq   #0,%d4
    move.w  2(%a3),%d4              | size of the whole record
    lea     rec,%a0
    bsr     puts
    move.l  %d3,%d0
    bsr     puthex
    lea     space,%a0
    bsr     puts
    move.l  %d4,%d0
    bsr     puthex
    cmpi.w  #7,%d3
    bne     1f
    lea     space,%a0
    bsr     puts
    lea     4(%a3),%a0
    bsr     puts
    bra     next
1:  cmpi.w  #6,%d3
    bne     2f
    movea.l 4(%a3),%a4              | the ramdisk's address
2:  lea     4(%a3),%a5
    move.l  %d4,%d5
    lsr.l   #2,%d5
    subq.l  #2,%d5                  | data longs - 1
3:  lea     space,%a0
    bsr     puts
    move.l  (%a5)+,%d0
    bsr     puthex
    dbra    %d5,3b
next:
    lea     newline,%a0
    bsr     puts
    adda.l  %d4,%a3
    bra     record

records_done:
    lea     done,%a0
    bsr     puts
    cmpa.l  #0,%a4
    beq     1f
    lea     ramdisk,%a0
    bsr     puts
    move.l  (%a4),%d0
    bsr     puthex
    lea     newline,%a0
    bsr     puts

1:  move.l  BOOTS,%d0
    bne     second
    move.l  #1,BOOTS
    lea     rebooting,%a0
    bsr     puts
    jmp     ROM_REBOOT
second:
    lea     again,%a0
    bsr     puts
    .word   EMULOP_RETURN

    MACHINE_ROUTINES

started:    .asciz  "kernel: started\n"
stale:      .asciz  "kernel: image not reloaded\n"
at:         .asciz  "kernel: bootinfo at "
rec:        .asciz  "record "
space:      .asciz  " "
newline:    .asciz  "\n"
done:       .asciz  "kernel: end of records\n"
ramdisk:    .asciz  "kernel: ramdisk starts with "
rebooting:  .asciz  "kernel: rebooting\n"
again:      .asciz  "kernel: second boot\n"

    .data
dirty:      .byte   0
    .even
    .bss
scratch:    .space  256
