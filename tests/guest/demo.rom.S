| The demo image: prints a banner through the console trap, sets a 320x240 true-colour mode on the VIDEL,
| draws a colour pattern, keeps it on the screen for 150 VBLs (three seconds), then quits.
#include "machine.inc"

    .equ    SCREEN, 0x100000        | video memory in ST-RAM
    .equ    VBL_VECTOR, 0x70        | level 4 autovector
    .equ    VBL_COUNT, 0x800        | counter the VBL handler increments
    .equ    SHOW_VBLS, 150

    ROM_START 0x20000
    lea     banner,%a0
    bsr     puts

    VIDEL_320X240_TRUECOLOUR SCREEN

    | Pixel (x, y): red x / 10, green y / 4, blue (x + y) / 18, a white frame round the edge.
    lea     SCREEN,%a0
    moveq   #0,%d1                  | y
1:  moveq   #0,%d0                  | x
2:  move.l  %d0,%d2
    divu.w  #10,%d2
    andi.w  #31,%d2
    lsl.w   #8,%d2
    lsl.w   #3,%d2                  | red in bits 11-15
    move.w  %d1,%d3
    lsr.w   #2,%d3
    andi.w  #63,%d3
    lsl.w   #5,%d3                  | green in bits 5-10
    or.w    %d3,%d2
    move.l  %d0,%d3
    add.w   %d1,%d3
    divu.w  #18,%d3
    andi.w  #31,%d3                 | blue in bits 0-4
    or.w    %d3,%d2
    tst.w   %d0
    beq     3f
    tst.w   %d1
    beq     3f
    cmpi.w  #319,%d0
    beq     3f
    cmpi.w  #239,%d1
    bne     4f
3:  move.w  #0xFFFF,%d2
4:  move.w  %d2,(%a0)+
    addq.w  #1,%d0
    cmpi.w  #320,%d0
    bne     2b
    addq.w  #1,%d1
    cmpi.w  #240,%d1
    bne     1b

    | Count VBLs with interrupts at level 4 and above.
    clr.l   VBL_COUNT
    move.l  #vbl,VBL_VECTOR
    move.w  #0x2300,%sr
5:  stop    #0x2300
    cmpi.l  #SHOW_VBLS,VBL_COUNT
    blo     5b
    move.w  #0x2700,%sr
    .word   EMULOP_RETURN

vbl:
    addq.l  #1,VBL_COUNT
    rte

    MACHINE_ROUTINES

banner:
    .ascii  "\n"
    .ascii  "  Velkor is running.\n"
    .ascii  "  This text comes from a 68040 program in the ROM area, printed through the console trap;\n"
    .ascii  "  the window shows the picture it draws through the VIDEL for three seconds.\n"
    .ascii  "  Boot your own EmuTOS image with [GLOBAL] EmuTOS in the configuration file, or a\n"
    .ascii  "  Linux/m68k kernel with [LILO] Kernel and Ramdisk.\n"
    .asciz  "\n"
    .even
