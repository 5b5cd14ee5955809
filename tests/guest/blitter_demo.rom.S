| Programs the blitter through its registers: a two-line copy with FXSR, skew 4 and end masks, then a
| halftone fill of four lines. Each result is compared with the words worked out by hand and reported
| through NF_STDERR ("ok", or "FAILED" with the first wrong word); then the program returns.
#include "machine.inc"

    .equ    BLT, 0xFF8A00
    .equ    SRC, 0x10000
    .equ    DST, 0x20000
    .equ    FILL, 0x30000
    .equ    BUF, 0x40000

    ROM_START 0x8000
    NF_ID   name_stderr
    move.l  %d0,%d7
    moveq   #-1,%d6

    | The copy: source rows of four words, destination pre-filled with 0xAAAA.
    lea     SRC,%a0
    lea     source,%a1
    moveq   #7,%d0
1:  move.w  (%a1)+,(%a0)+
    dbra    %d0,1b
    lea     DST,%a0
    move.w  #15,%d0
1:  move.w  #0xAAAA,(%a0)+
    dbra    %d0,1b

    lea     BLT,%a6
    move.l  #SRC,0x24(%a6)
    move.l  #DST,0x32(%a6)
    move.l  #0x00020002,0x20(%a6)   | source X and Y increments
    move.w  #2,0x2E(%a6)
    move.w  #12,0x30(%a6)
    move.w  #0x0FFF,0x28(%a6)
    move.w  #0xFFFF,0x2A(%a6)
    move.w  #0xFFF0,0x2C(%a6)
    move.w  #3,0x36(%a6)
    move.w  #2,0x38(%a6)
    move.w  #0x0203,0x3A(%a6)       | HOP 2, OP 3
    move.w  #0x8084,0x3C(%a6)       | start, with FXSR and skew 4

    lea     DST,%a0
    lea     copied,%a1
    moveq   #2,%d1
    bsr     compare
    lea     DST+0x10,%a0
    moveq   #2,%d1
    bsr     compare
    lea     copy_is,%a2
    bsr     report

    | The fill: halftone word i holds i * 0x1111; rows 2 to 5, two words a line.
    lea     BLT,%a0
    moveq   #0,%d0
    moveq   #15,%d1
1:  move.w  %d0,(%a0)+
    addi.w  #0x1111,%d0
    dbra    %d1,1b
    move.l  #SRC,0x24(%a6)
    move.l  #FILL,0x32(%a6)
    move.w  #2,0x30(%a6)
    move.w  #0xFFFF,0x28(%a6)
    move.w  #0xFFFF,0x2C(%a6)
    move.w  #2,0x36(%a6)
    move.w  #4,0x38(%a6)
    move.b  #1,0x3A(%a6)            | HOP 1
    move.b  #0,0x3D(%a6)
    move.b  #0x82,0x3C(%a6)         | start at row 2

    lea     FILL,%a0
    lea     filled,%a1
    moveq   #7,%d1
    bsr     compare
    tst.w   0x38(%a6)               | the Y count reads 0 after the blit
    beq     1f
    moveq   #0,%d6
1:  lea     fill_is,%a2
    bsr     report
    .word   EMULOP_RETURN

| Compares d1 + 1 words at a0 with those at a1; clears d6 and keeps the first wrong word in d5.
compare:
    cmpm.w  (%a1)+,(%a0)+
    beq     1f
    tst.w   %d6
    beq     1f
    move.w  -2(%a0),%d5
    moveq   #0,%d6
1:  dbra    %d1,compare
    rts

| Prints the text at a2, then "ok" or "FAILED" and the wrong word (built in RAM at BUF); d6 := -1 again.
report:
    move.l  %a2,-(%sp)
    move.l  %d7,-(%sp)
    jsr     nf_call
    addq.l  #8,%sp
    tst.w   %d6
    bne     2f
    lea     BUF,%a0
    lea     failed,%a1
1:  move.b  (%a1)+,(%a0)+
    bne     1b
    lea     BUF+12,%a0
    move.b  #0,(%a0)
    move.b  #10,-(%a0)
    moveq   #3,%d1
1:  move.w  %d5,%d0
    andi.w  #15,%d0
    lea     hexdigits,%a1
    move.b  (%a1,%d0.w),-(%a0)
    lsr.w   #4,%d5
    dbra    %d1,1b
    pea     BUF
    bra     3f
2:  pea     ok
3:  move.l  %d7,-(%sp)
    jsr     nf_call
    addq.l  #8,%sp
    moveq   #-1,%d6
    rts

    MACHINE_ROUTINES

source:     .word   0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x1111, 0x2222, 0x3333, 0x4444
copied:     .word   0xA567, 0x89AB, 0xCDEA, 0xA222, 0x2333, 0x344A
filled:     .word   0x2222, 0x2222, 0x3333, 0x3333, 0x4444, 0x4444, 0x5555, 0x5555
name_stderr: .asciz "NF_STDERR"
copy_is:    .asciz  "blitter copy "
fill_is:    .asciz  "blitter halftone "
ok:         .asciz  "ok\n"
failed:     .asciz  "FAILED "
            .even
