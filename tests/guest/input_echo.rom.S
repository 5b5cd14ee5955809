| Prints what the keyboard processor sends, as a bootable ROM image for the real-window input test. It polls
| the keyboard ACIA and prints every byte in hex followed by a space. It ends (newline, NF_SHUTDOWN) once
| it has seen the release of 'a' (0x9E) and after it a whole mouse packet, or after about 20 seconds of
| Timer C periods (200 Hz, counted through the pending bit with the channel masked).
#include "machine.inc"

    .equ    STACK_TOP, 0x20000
    .equ    IERB, 0xFFFA09
    .equ    IPRB, 0xFFFA0D
    .equ    TCDCR, 0xFFFA1D
    .equ    TCDR, 0xFFFA23
    .equ    ACIA_CTRL, 0xFFFC00
    .equ    ACIA_DATA, 0xFFFC02
    .equ    LIMIT, 4000                 | Timer C periods

    ROM_START STACK_TOP
    move.b  #192,TCDR
    move.b  #0x50,TCDCR
    move.b  #0x20,IERB                  | Timer C enabled, masked: only its pending bit
    move.b  #0x03,ACIA_CTRL
    move.b  #0x16,ACIA_CTRL
    moveq   #0,%d3                      | 0: waiting for 9E; 1: waiting for a mouse header; 2+: its bytes
    moveq   #0,%d4                      | periods

loop:
    btst    #5,IPRB
    beq     1f
    move.b  #0xDF,IPRB
    addq.l  #1,%d4
    cmpi.l  #LIMIT,%d4
    bhs     done
1:  btst    #0,ACIA_CTRL
    beq     loop
    move.b  ACIA_DATA,%d5
    move.b  %d5,%d0
    bsr     putbyte
    lea     space,%a0
    bsr     puts
    tst.b   %d3
    bne     2f
    cmpi.b  #0x9E,%d5
    bne     loop
    moveq   #1,%d3
    bra     loop
2:  cmpi.b  #1,%d3
    bne     3f
    move.b  %d5,%d0
    andi.b  #0xFC,%d0
    cmpi.b  #0xF8,%d0
    bne     loop
3:  addq.b  #1,%d3
    cmpi.b  #4,%d3
    blo     loop

done:
    lea     newline,%a0
    bsr     puts
    NF_SHUTDOWN name_shutdown
    .word   0x7150                      | not reached

    PUTBYTE_ROUTINE

    MACHINE_ROUTINES

space:          .asciz  " "
newline:        .asciz  "\n"
name_shutdown:  .asciz  "NF_SHUTDOWN"
        .even
