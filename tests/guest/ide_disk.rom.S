| The IDE disk from the guest's side, as a bootable ROM: IDENTIFY DEVICE, a sector written with a
| MOVE.L loop and read back with MOVE.W and MOVE.L loops, each step waiting for the drive's level-6
| interrupt (MFP channel 7, vector 0x47, whose handler counts it and reads the status register).
| Results go out through NF_STDERR, one line each; the program ends with EMULOP_RETURN.
#include "machine.inc"
#include "ide.inc"

    .equ    STACK_TOP, 0x20000
    .equ    BUF, 0x10000
    .equ    LINE, 0x11000
    .equ    IRQ_COUNT, 0x12000
    .equ    MFP_IERB, 0xFFFA09
    .equ    MFP_IMRB, 0xFFFA15
    .equ    MFP_VR, 0xFFFA17
    .equ    SECTOR_LBA, 5

    ROM_START STACK_TOP
    NF_ID   name_nf_stderr
    move.l  %d0,%d7
    clr.l   IRQ_COUNT
    move.l  #ide_irq,0x47*4.w
    move.b  #0x40,MFP_VR
    move.b  #0x80,MFP_IERB
    move.b  #0x80,MFP_IMRB
    move.w  #0x2500,%sr

    | IDENTIFY DEVICE of the master, its 256 words by a word loop.
    move.b  #0xA0,IDE_DRIVE_HEAD
    move.b  #0xEC,IDE_COMMAND
    moveq   #1,%d0
    bsr     wait_irq
    lea     BUF,%a1
    move.w  #255,%d1
1:  move.w  IDE_DATA,(%a1)+
    dbra    %d1,1b
    lea     LINE,%a2
    lea     txt_identify,%a0
    bsr     append
    lea     BUF,%a1
    move.w  2(%a1),%d0
    bsr     append_word
    move.w  6(%a1),%d0
    bsr     append_word
    move.w  12(%a1),%d0
    bsr     append_word
    move.w  114(%a1),%d0
    bsr     append_word
    move.w  116(%a1),%d0
    bsr     append_word
    | The model name's first ten characters, words 27-31.
    move.b  #' ',(%a2)+
    lea     54(%a1),%a0
    moveq   #9,%d1
2:  move.b  (%a0)+,(%a2)+
    dbra    %d1,2b
    bsr     print_line

    | WRITE SECTORS at LBA 5: 128 longs 0x10000000 + i.
    bsr     set_lba
    move.b  #0x30,IDE_COMMAND
    move.l  #0x10000000,%d0
    move.w  #127,%d1
3:  move.l  %d0,IDE_DATA
    addq.l  #1,%d0
    dbra    %d1,3b
    moveq   #2,%d0
    bsr     wait_irq
    lea     LINE,%a2
    lea     txt_written,%a0
    bsr     append
    bsr     print_line

    | READ SECTORS by words: the words of the longs written, in order.
    bsr     set_lba
    move.b  #0x20,IDE_COMMAND
    moveq   #3,%d0
    bsr     wait_irq
    lea     BUF,%a1
    move.w  #255,%d1
4:  move.w  IDE_DATA,(%a1)+
    dbra    %d1,4b
    lea     txt_words,%a0
    bsr     compare

    | READ SECTORS by longs.
    bsr     set_lba
    move.b  #0x20,IDE_COMMAND
    moveq   #4,%d0
    bsr     wait_irq
    lea     BUF,%a1
    move.w  #127,%d1
5:  move.l  IDE_DATA,(%a1)+
    dbra    %d1,5b
    lea     txt_longs,%a0
    bsr     compare

    lea     LINE,%a2
    lea     txt_irqs,%a0
    bsr     append
    move.l  IRQ_COUNT,%d0
    bsr     append_word
    bsr     print_line
    .word   EMULOP_RETURN

| Task file for one sector at SECTOR_LBA in LBA mode.
set_lba:
    move.b  #0xE0,IDE_DRIVE_HEAD
    move.b  #1,IDE_COUNT
    move.b  #SECTOR_LBA,IDE_SECTOR
    clr.b   IDE_CYL_LO
    clr.b   IDE_CYL_HI
    rts

| Waits until the interrupt count reaches D0; prints a line and ends when it does not come.
wait_irq:
    move.l  #2000000,%d1
1:  cmp.l   IRQ_COUNT,%d0
    beq     2f
    subq.l  #1,%d1
    bne     1b
    lea     LINE,%a2
    lea     txt_timeout,%a0
    bsr     append
    bsr     append_word
    bsr     print_line
    .word   EMULOP_RETURN
2:  rts

| Compares BUF with the longs written and prints the text at A0 with "ok" or "bad".
compare:
    lea     LINE,%a2
    bsr     append
    lea     BUF,%a1
    move.l  #0x10000000,%d0
    move.w  #127,%d1
1:  cmp.l   (%a1)+,%d0
    bne     2f
    addq.l  #1,%d0
    dbra    %d1,1b
    lea     txt_ok,%a0
    bra     3f
2:  lea     txt_bad,%a0
3:  bsr     append
    bra     print_line

| Appends " " and D0's low word as four hex digits; keeps D0 and D1.
append_word:
    movem.l %d0-%d2/%a0,-(%sp)
    move.b  #' ',(%a2)+
    swap    %d0
    moveq   #3,%d2
1:  rol.l   #4,%d0
    move.l  %d0,%d1
    andi.l  #15,%d1
    lea     hexdigits,%a0
    move.b  (%a0,%d1.w),(%a2)+
    dbra    %d2,1b
    movem.l (%sp)+,%d0-%d2/%a0
    rts

ide_irq:
    addq.l  #1,IRQ_COUNT
    tst.b   IDE_STATUS
    rte

    MACHINE_ROUTINES
    LINE_ROUTINES LINE

name_nf_stderr: .asciz "NF_STDERR"
txt_identify:   .asciz "identify"
txt_written:    .asciz "written"
txt_words:      .asciz "words "
txt_longs:      .asciz "longs "
txt_ok:         .asciz "ok"
txt_bad:        .asciz "bad"
txt_irqs:       .asciz "interrupts"
txt_timeout:    .asciz "no interrupt, waiting for"
                .even
