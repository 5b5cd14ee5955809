| The IDE CD-ROM drive from the guest's side, as a bootable ROM: READ(10) of block 16 (the ISO 9660
| primary volume descriptor) through the task file and the data port, polling the status; the
| descriptor's standard identifier and volume identifier go out through NF_STDERR. Ends with
| EMULOP_RETURN.
#include "machine.inc"
#include "ide.inc"

    .equ    STACK_TOP, 0x20000
    .equ    BUF, 0x10000
    .equ    LINE, 0x11000

    ROM_START STACK_TOP
    NF_ID   name_nf_stderr
    move.l  %d0,%d7

    | PACKET with a byte count limit of 2,048, then the 12 packet bytes, two per word, the first in the
    | low byte.
    move.b  #0xA0,IDE_DRIVE_HEAD
    clr.b   IDE_FEATURES
    clr.b   IDE_CYL_LO
    move.b  #0x08,IDE_CYL_HI
    move.b  #0xA0,IDE_COMMAND
    bsr     wait_drq
    lea     read10,%a0
    moveq   #5,%d1
1:  move.w  (%a0)+,IDE_DATA
    dbra    %d1,1b

    | Data in: DRQ blocks of the size in the cylinder registers, each word's first byte in its low half.
    lea     BUF,%a1
2:  btst    #3,IDE_ALT_STATUS
    beq     4f
    moveq   #0,%d1
    move.b  IDE_CYL_HI,%d1
    lsl.w   #8,%d1
    move.b  IDE_CYL_LO,%d1
    lsr.w   #1,%d1
    subq.w  #1,%d1
3:  move.w  IDE_DATA,%d0
    ror.w   #8,%d0
    move.w  %d0,(%a1)+
    dbra    %d1,3b
    bra     2b
4:  move.b  IDE_STATUS,%d0

    lea     LINE,%a2
    lea     txt_id,%a0
    bsr     append
    lea     BUF+1,%a0
    moveq   #4,%d1
    bsr     copy
    lea     txt_volume,%a0
    bsr     append
    lea     BUF+40,%a0
    moveq   #31,%d1
    bsr     copy
    bsr     print_line
    .word   EMULOP_RETURN

wait_drq:
1:  btst    #3,IDE_ALT_STATUS
    beq     1b
    rts

| Appends D1 + 1 bytes from A0.
copy:
    move.b  (%a0)+,(%a2)+
    dbra    %d1,copy
    rts

    MACHINE_ROUTINES
    LINE_ROUTINES LINE

| READ(10): 28 00, block 16 big-endian in bytes 2-5, count 1 in bytes 7-8.
read10:         .word 0x0028, 0x0000, 0x1000, 0x0000, 0x0001, 0x0000
name_nf_stderr: .asciz "NF_STDERR"
txt_id:         .asciz "id "
txt_volume:     .asciz " volume ["
                .even
