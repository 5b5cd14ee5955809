| The interrupt hub and the keyboard processor from the guest's side, as a bootable ROM image. It puts the
| MFP in software end-of-interrupt mode with vector base 0x40 (VR 0x48), runs Timer C at 200 Hz and takes
| the keyboard ACIA's receive interrupt on GPIP line 4. It resets the keyboard processor (reply F1), then
| asks for the time of day until the seconds change, and counts Timer C interrupts until the report three
| seconds later. It prints:
|   reset f1
|   tod fc yy mm dd hh mm ss      the last report
|   timer c NNNNNNNN              Timer C interrupts in those three seconds, in hex (600 expected)
| and ends through NF_SHUTDOWN.
#include "machine.inc"

    .equ    STACK_TOP, 0x20000
    .equ    MFP, 0xFFFA00
    .equ    IERB, MFP + 0x09
    .equ    ISRB, MFP + 0x11
    .equ    IMRB, MFP + 0x15
    .equ    VR, MFP + 0x17
    .equ    TCDCR, MFP + 0x1D
    .equ    TCDR, MFP + 0x23
    .equ    ACIA_CTRL, 0xFFFC00

    | Variables in RAM.
    .equ    TICKS, 0x10000          | Timer C interrupts taken (long)
    .equ    RXCOUNT, 0x10004        | bytes received (long)
    .equ    RXBUF, 0x10100          | received bytes, in order

    ROM_START STACK_TOP
    clr.l   TICKS
    clr.l   RXCOUNT
    move.l  #timer_c,0x45*4
    move.l  #acia,0x46*4

    move.b  #0x48,VR
    move.b  #192,TCDR               | 38400 Hz / 192 = 200 Hz
    move.b  #0x50,TCDCR
    move.b  #0x60,IERB              | channels 5 (Timer C) and 6 (ACIA)
    move.b  #0x60,IMRB
    move.b  #0x03,ACIA_CTRL         | master reset
    move.b  #0x96,ACIA_CTRL         | receive interrupt on
    move.w  #0x2500,%sr             | level 6 only

    | Reset: 0x80 0x01, reply F1.
    moveq   #0x80-256,%d0
    bsr     send
    moveq   #0x01,%d0
    bsr     send
    moveq   #1,%d0
    bsr     wait_rx
    lea     t_reset,%a0
    bsr     puts
    move.b  RXBUF,%d0
    bsr     putbyte
    lea     newline,%a0
    bsr     puts

    | The first change of the seconds starts the count.
    bsr     time_of_day
    move.b  %d0,%d3
1:  bsr     next_tick
    bsr     time_of_day
    cmp.b   %d0,%d3
    beq     1b
    move.l  TICKS,%d4
    | Three seconds later, in BCD.
    move.b  %d0,%d3
    moveq   #3,%d1
    andi.b  #0xEF,%ccr              | X clear for the BCD add
    abcd    %d1,%d3
    cmpi.b  #0x60,%d3
    blo     2f
    subi.b  #0x60,%d3
2:  bsr     next_tick
    bsr     time_of_day
    cmp.b   %d0,%d3
    bne     2b
    move.l  TICKS,%d5
    sub.l   %d4,%d5

    lea     t_tod,%a0
    bsr     puts
    movea.l RXCOUNT,%a2
    lea     RXBUF-7(%a2),%a2
    moveq   #6,%d6
3:  move.b  (%a2)+,%d0
    bsr     putbyte
    cmpi.b  #0,%d6
    beq     4f
    lea     space,%a0
    bsr     puts
4:  dbra    %d6,3b
    lea     newline,%a0
    bsr     puts
    lea     t_timer,%a0
    bsr     puts
    move.l  %d5,%d0
    bsr     puthex
    lea     newline,%a0
    bsr     puts

    move.w  #0x2700,%sr
    NF_SHUTDOWN name_shutdown
    .word   0x7150                  | not reached

    IKBD_ROUTINES RXCOUNT

| Waits for the next Timer C interrupt.
next_tick:
    move.l  TICKS,%d0
1:  cmp.l   TICKS,%d0
    beq     1b
    rts

| Asks for the time of day; D0.b = the report's seconds.
time_of_day:
    move.l  RXCOUNT,%d2
    moveq   #0x1C,%d0
    bsr     send
    move.l  %d2,%d0
    addq.l  #7,%d0
    bsr     wait_rx
    lea     RXBUF,%a1
    move.b  6(%a1,%d2.l),%d0
    rts

    PUTBYTE_ROUTINE

    MFP_IKBD_HANDLERS TICKS, RXCOUNT, RXBUF

    MACHINE_ROUTINES

t_reset:        .asciz  "reset "
t_tod:          .asciz  "tod "
t_timer:        .asciz  "timer c "
space:          .asciz  " "
newline:        .asciz  "\n"
name_shutdown:  .asciz  "NF_SHUTDOWN"
        .even
