| Sets two VIDEL modes through the bus and draws into each; the test stops at each "_done" label and
| compares the window with its own drawing of the same pattern.
|   mode 1: 320x240, 16 bits per pixel, at 0x100000; pixel (x, y) = (x << 6) ^ (3 * y)
|   mode 2: 640x480, 4 planes, at 0x100000; plane p of 16-pixel group g on line y = g + 3 * y + 0x5A5A * p;
|           Falcon palette entry i = (16 * i, 255 - 16 * i, 8 * i)
#include "machine.inc"

    .equ    SCREEN, 0x100000

    .text
    .globl  _start
_start:
    VIDEL_320X240_TRUECOLOUR SCREEN

    lea     SCREEN,%a0
    moveq   #0,%d1
1:  moveq   #0,%d0
2:  move.w  %d0,%d2
    lsl.w   #6,%d2
    move.w  %d1,%d3
    mulu.w  #3,%d3
    eor.w   %d3,%d2
    move.w  %d2,(%a0)+
    addq.w  #1,%d0
    cmpi.w  #320,%d0
    bne     2b
    addq.w  #1,%d1
    cmpi.w  #240,%d1
    bne     1b
    .globl  first_done
first_done:
    nop

    move.w  #0,0x66(%a1)            | Falcon shift 0 also clears the ST shift mode: 4 planes
    move.w  #160,0x10(%a1)
    move.w  #0x0008,0xC2(%a1)
    lea     0xFF9800,%a2
    moveq   #0,%d0
3:  move.w  %d0,%d2
    lsl.w   #4,%d2
    move.b  %d2,(%a2)+              | red
    move.w  #255,%d3
    sub.w   %d2,%d3
    move.b  %d3,(%a2)+              | green
    clr.b   (%a2)+
    move.w  %d0,%d2
    lsl.w   #3,%d2
    move.b  %d2,(%a2)+              | blue
    addq.w  #1,%d0
    cmpi.w  #16,%d0
    bne     3b

    lea     SCREEN,%a0
    moveq   #0,%d1                  | y
4:  moveq   #0,%d0                  | g
5:  move.w  %d1,%d2
    mulu.w  #3,%d2
    add.w   %d0,%d2
    moveq   #3,%d4
6:  move.w  %d2,(%a0)+
    addi.w  #0x5A5A,%d2
    dbra    %d4,6b
    addq.w  #1,%d0
    cmpi.w  #40,%d0
    bne     5b
    addq.w  #1,%d1
    cmpi.w  #480,%d1
    bne     4b
    .globl  second_done
second_done:
    nop
