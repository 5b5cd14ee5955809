| An interrupt-driven echo on the SCC's channel B: level 5, WR9 0x09 (master enable, vector includes
| status), its own vector base 0x40 in WR2. Every byte received is sent back, letters uppercased; the
| marker byte '~' ends the run with EMULOP_RETURN. Prints "ready" once the interrupts are on.
#include "machine.inc"

    .equ    B_CTRL, 0xFF8C85
    .equ    B_DATA, 0xFF8C87
    .equ    VECTORS, 0x40       | vector base: B receive arrives on 0x44
    .equ    DONE, 0x10000       | set by the handler at the marker
    .equ    MARKER, '~'

    ROM_START 0x20000
    clr.b   DONE
    | Every SCC vector goes to the shared handler, which serves whatever is pending.
    lea     VECTORS*4,%a0
    moveq   #15,%d0
1:  move.l  #scc_interrupt,(%a0)+
    dbra    %d0,1b

    lea     setup,%a0
2:  move.b  (%a0)+,%d0
    bmi     3f
    move.b  %d0,B_CTRL
    move.b  (%a0)+,B_CTRL
    bra     2b
3:
    lea     ready,%a0
    bsr     puts
    | Checked with interrupts masked; STOP unmasks and waits in one step, so no interrupt slips between.
4:  move.w  #0x2700,%sr
    tst.b   DONE
    bne     5f
    stop    #0x2400             | level 5 and above may interrupt
    bra     4b
5:
    lea     bye,%a0
    bsr     puts
    .word   EMULOP_RETURN

| One received byte per interrupt; the reset-highest command lets the next one in.
scc_interrupt:
    move.l  %d0,-(%sp)
    move.b  B_DATA,%d0
    cmp.b   #MARKER,%d0
    bne     1f
    st      DONE
    bra     2f
1:  cmp.b   #'a',%d0
    blo     3f
    cmp.b   #'z',%d0
    bhi     3f
    sub.b   #0x20,%d0
3:  move.b  %d0,B_DATA
2:  move.b  #0x38,B_CTRL        | reset highest interrupt under service
    move.l  (%sp)+,%d0
    rte

    MACHINE_ROUTINES

| Register, value pairs for channel B's control port, ended by 0xFF.
setup:
    .byte   9, 0xC0             | hardware reset of both channels
    .byte   4, 0x44             | x16 clock, one stop bit
    .byte   12, 0x02            | 115200 baud
    .byte   13, 0x00
    .byte   3, 0xC1             | receiver on, 8 bits
    .byte   5, 0xEA             | transmitter on, 8 bits, RTS and DTR
    .byte   2, VECTORS
    .byte   1, 0x10             | receive interrupt on every character
    .byte   9, 0x09             | master interrupt enable, vector includes status
    .byte   0xFF
ready:  .asciz  "ready\n"
bye:    .asciz  "bye\n"
        .even
