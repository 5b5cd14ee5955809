| A guest of the fVDI driver, as a bootable ROM: it sets a 320x240 true-colour VIDEL picture of one green,
| looks up "fVDI", asks for a 640x480 screen at 16 bits, opens the workstation and draws a blue background,
| a red box (100, 100)-(299, 199) and a white line along row 400 in the colours the driver gives for its
| pens, reads three pixels back and enables the driver's events, which its level-3 handler fetches. Lines on
| the console:
|   colours BBBBBBBB RRRRRRRR WWWWWWWW     the pixel values of blue, red and white
|   pixels BBBBBBBB RRRRRRRR WWWWWWWW      the pixels at (50, 50), (150, 150) and (320, 400)
|   ready
|   pos XXXXYYYY                           at each new pointer position
| The first press of the left button closes the workstation ("closed"); the second ends the program
| ("quit", NF_SHUTDOWN).
#include "machine.inc"

    .equ    STACK_TOP, 0x20000
    .equ    SCREEN, 0x100000
    .equ    FVDI, 0x10000           | the feature's id (long)
    .equ    POSITIONS, 0x10004      | position events fetched (long)
    .equ    LAST_POS, 0x10008       | the last position (long)
    .equ    BUTTONS, 0x1000C        | the last button state (long)
    .equ    PRESSES, 0x10010        | presses of the left button (long)
    .equ    COLOURS, 0x10020        | blue, red, white (longs)
    .equ    PIXELS, 0x10030         | three pixels read back (longs)
    .equ    PATTERN, 0x10040        | a solid fill pattern (16 words)
    .equ    PARAMS, 0x10100         | the main program's call parameters
    .equ    HANDLER_PARAMS, 0x10180 | the interrupt handler's
    .equ    EVENTS, 0x10200         | the event array (8 longs)

    ROM_START STACK_TOP
    lea     0x60.w,%a0              | autovectors 1-7 (and the spurious one): nothing to do
    moveq   #7,%d0
1:  move.l  #ignore,(%a0)+
    dbra    %d0,1b
    move.l  #level3,0x6C.w
    clr.l   POSITIONS
    clr.l   BUTTONS
    clr.l   PRESSES

    | The VIDEL picture: all green.
    VIDEL_320X240_TRUECOLOUR SCREEN
    lea     SCREEN,%a0
    move.w  #320 * 240 / 2 - 1,%d0
2:  move.l  #0x07E007E0,(%a0)+
    dbra    %d0,2b

    NF_ID   name_fvdi
    move.l  %d0,FVDI
    lea     PATTERN,%a0
    moveq   #15,%d0
3:  move.w  #0xFFFF,(%a0)+
    dbra    %d0,3b

    lea     resolution,%a0
    moveq   #12,%d0
    moveq   #3,%d1
    bsr     vdi
    moveq   #15,%d0                 | open the workstation
    moveq   #0,%d1
    bsr     vdi

    | The pens' colours, each stored by the driver at its address.
    lea     pens,%a2
    lea     COLOURS,%a3
    moveq   #2,%d3
4:  lea     PARAMS,%a0
    move.l  (%a2)+,(%a0)+
    move.l  (%a2)+,(%a0)+
    move.l  (%a2)+,(%a0)+
    move.l  (%a2)+,(%a0)+
    move.l  %a3,(%a0)+
    addq.l  #4,%a3
    lea     PARAMS,%a0
    moveq   #9,%d0
    moveq   #5,%d1
    bsr     vdi
    dbra    %d3,4b

    | Background, box and line.
    lea     fill_all,%a0
    move.l  COLOURS,%d2
    moveq   #5,%d0
    bsr     draw
    lea     fill_box,%a0
    move.l  COLOURS+4,%d2
    moveq   #5,%d0
    bsr     draw
    lea     line,%a0
    move.l  COLOURS+8,%d2
    moveq   #7,%d0
    bsr     draw

    | Three pixels read back.
    lea     probes,%a2
    lea     PIXELS,%a3
    moveq   #2,%d3
6:  lea     PARAMS,%a0
    clr.l   (%a0)+                  | vwk
    clr.l   (%a0)+                  | the surface
    move.l  (%a2)+,(%a0)+
    move.l  (%a2)+,(%a0)+
    lea     PARAMS,%a0
    moveq   #1,%d0
    moveq   #4,%d1
    bsr     vdi
    move.l  %d0,(%a3)+
    dbra    %d3,6b

    lea     t_colours,%a0
    lea     COLOURS,%a3
    bsr     print_three
    lea     t_pixels,%a0
    lea     PIXELS,%a3
    bsr     print_three

    | Events on, taken at level 3.
    lea     PARAMS,%a0
    move.l  #1,(%a0)
    moveq   #18,%d0
    moveq   #1,%d1
    bsr     vdi
    move.w  #0x2200,%sr
    lea     t_ready,%a0
    bsr     puts

    | D5 = positions printed, D6 = whether the workstation is closed.
    moveq   #0,%d5
    moveq   #0,%d6
events:
    move.l  POSITIONS,%d0
    cmp.l   %d5,%d0
    beq     7f
    move.l  %d0,%d5
    lea     t_pos,%a0
    bsr     puts
    move.l  LAST_POS,%d0
    bsr     puthex
    lea     t_newline,%a0
    bsr     puts
7:  tst.b   %d6
    bne     8f
    tst.l   PRESSES
    beq     events
    moveq   #16,%d0                 | close the workstation
    moveq   #0,%d1
    bsr     vdi
    st      %d6
    lea     t_closed,%a0
    bsr     puts
    bra     events
8:  cmpi.l  #2,PRESSES
    blo     events
    lea     t_quit,%a0
    bsr     puts
    move.w  #0x2700,%sr
    NF_SHUTDOWN name_shutdown
    .word   EMULOP_RETURN           | not reached

| Sub-function D0 (a fill or a line) with the 10 longs at A0 and D2 as both colours.
draw:
    lea     PARAMS,%a1
    moveq   #9,%d1
1:  move.l  (%a0)+,(%a1)+
    dbra    %d1,1b
    move.l  %d2,PARAMS+24
    move.l  %d2,PARAMS+28
    lea     PARAMS,%a0
    moveq   #10,%d1
    bra     vdi

| Prints the text at A0 and the three longs at A3 in hex.
print_three:
    bsr     puts
    moveq   #2,%d3
1:  move.l  (%a3)+,%d0
    bsr     puthex
    lea     t_space,%a0
    tst.w   %d3
    bne     2f
    lea     t_newline,%a0
2:  bsr     puts
    dbra    %d3,1b
    rts

| Calls fVDI sub-function D0 with the D1 longs at A0 as its parameters; D0 = the result.
vdi:
    movem.l %d1-%d2/%a0-%a1,-(%sp)
    movea.l %sp,%a1
    move.w  %d1,%d2
    lsl.w   #2,%d2
    lea     (%a0,%d2.w),%a0
    bra     2f
1:  move.l  -(%a0),-(%sp)
2:  dbra    %d1,1b
    add.l   FVDI,%d0
    move.l  %d0,-(%sp)
    jsr     nf_call
    movea.l %a1,%sp
    movem.l (%sp)+,%d1-%d2/%a0-%a1
    rts

| Level 3: the driver has events. Fetches them, keeps the last position and counts left-button presses.
level3:
    movem.l %d0-%d3/%a0-%a1,-(%sp)
    lea     HANDLER_PARAMS,%a0
    move.l  #EVENTS,(%a0)
    moveq   #18,%d0
    moveq   #1,%d1
    bsr     vdi
    lea     EVENTS,%a0
    moveq   #3,%d2
1:  move.l  (%a0)+,%d0
    beq     4f
    move.l  (%a0)+,%d1
    cmpi.l  #2,%d0
    bne     2f
    move.l  %d1,LAST_POS
    addq.l  #1,POSITIONS
    bra     3f
2:  cmpi.l  #3,%d0
    bne     3f
    move.l  BUTTONS,%d3
    move.l  %d1,BUTTONS
    not.l   %d3
    and.l   %d1,%d3
    btst    #0,%d3                  | left down now, up before
    beq     3f
    addq.l  #1,PRESSES
3:  dbra    %d2,1b
4:  movem.l (%sp)+,%d0-%d3/%a0-%a1
ignore:
    rte

    MACHINE_ROUTINES

resolution:     .long   640, 480, 16
| Pen, red, green, blue.
pens:           .long   4, 0, 0, 1000
                .long   2, 1000, 0, 0
                .long   0, 1000, 1000, 1000
| vwk, x, y, w, h, pattern, colours (set), mode, style.
fill_all:       .long   0, 0, 0, 640, 480, PATTERN, 0, 0, 1, 0
fill_box:       .long   0, 100, 100, 200, 100, PATTERN, 0, 0, 1, 0
| vwk, x1, y1, x2, y2, pattern, colours (set), mode, no clip rectangle.
line:           .long   0, 0, 400, 639, 400, 0xFFFF, 0, 0, 1, 0
probes:         .long   50, 50, 150, 150, 320, 400
name_fvdi:      .asciz  "fVDI"
name_shutdown:  .asciz  "NF_SHUTDOWN"
t_colours:      .asciz  "colours "
t_pixels:       .asciz  "pixels "
t_ready:        .asciz  "ready\n"
t_pos:          .asciz  "pos "
t_closed:       .asciz  "closed\n"
t_quit:         .asciz  "quit\n"
t_space:        .asciz  " "
t_newline:      .asciz  "\n"
                .even
