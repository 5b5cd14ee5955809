| Block transfers through the DSP host port, blind as Falcon software does them and handshaken, with
| three DSP programs that answer each word x with 3x + 5: one takes a whole block before it answers
| (xfer_block, which takes the block's length first), one answers each word as it arrives (xfer_echo),
| one works 200 instructions on each word first (xfer_work). For blocks of 1, 8, 512 and 4096 words
| (100, 100, 20 and 10 rounds: the small blocks for the many starts of a transfer on a parked DSP, the
| large ones for long runs without a look at the flags), it prints one line per program, block and way:
|   "<program> <blind|handshaken> <block length>: <wrong answers>", both numbers in hex.
| Blind: one TXDE wait, then every word written; for xfer_block one RXDF wait, then every answer read,
| for the others each answer read right after its word, without looking at the flags again.
| Handshaken: TXDE waited for before every word and RXDF before every answer. A DSP that stops answering
| ends the run with "timeout". Ends with EMULOP_RETURN. The long at SELECTED picks the programs, bit 0
| the first: a test that runs the program in its own process may set it; 0 runs all three.
#include "machine.inc"
#include "dsp.inc"

    .equ    STACK_TOP, 0x20000
    .equ    ROUNDS_LEFT, 0x28000        | long
    .equ    SELECTED, 0x28004           | long
    .equ    SENT, 0x30000               | the words of one block, for xfer_block's answers

    ROM_START STACK_TOP
    move.l  #0x12345678,%d3             | the words sent: a linear congruential sequence
    tst.l   SELECTED
    bne     1f
    move.l  #7,SELECTED
1:  lea     programs,%a5
program:
    move.l  (%a5)+,%a0                  | bootstrap image; 0 ends
    cmpa.l  #0,%a0
    beq     done
    move.l  (%a5)+,%a4                  | the round of this program
    move.l  (%a5)+,%a3                  | its name
    move.l  SELECTED,%d0
    move.l  %d0,%d1
    lsr.l   #1,%d1
    move.l  %d1,SELECTED
    btst    #0,%d0
    beq     program                     | not selected
    reset                               | the DSP too, ready for a bootstrap
    DSP_BOOT
    lea     blocks,%a6
block:
    move.l  (%a6)+,%d6                  | block length; 0 ends
    beq     program
    moveq   #0,%d7                      | 0 blind, 1 handshaken
way:
    moveq   #0,%d4                      | wrong answers
    move.l  (%a6),ROUNDS_LEFT           | its rounds
1:  jsr     (%a4)
    subq.l  #1,ROUNDS_LEFT
    bne     1b
    move.l  %a3,%a0
    bsr     puts
    lea     t_blind,%a0
    tst.l   %d7
    beq     2f
    lea     t_handshaken,%a0
2:  bsr     puts
    move.l  %d6,%d0
    bsr     puthex
    lea     colon,%a0
    bsr     puts
    move.l  %d4,%d0
    bsr     puthex
    lea     newline,%a0
    bsr     puts
    addq.l  #1,%d7
    cmpi.l  #2,%d7
    bne     way
    addq.l  #4,%a6
    bra     block

done:
    lea     bye,%a0
    bsr     puts
    .word   EMULOP_RETURN

| D0 := the next word to send (24 bits).
next_word:
    mulu.l  #69069,%d3
    addq.l  #1,%d3
    move.l  %d3,%d0
    lsr.l   #8,%d0
    rts

| Counts a wrong answer in D4: D1 is the answer to the word D0. Uses D0.
check:
    move.l  %d0,-(%sp)
    add.l   %d0,%d0
    add.l   (%sp)+,%d0
    addq.l  #5,%d0
    andi.l  #0xFFFFFF,%d0
    andi.l  #0xFFFFFF,%d1
    cmp.l   %d0,%d1
    beq     1f
    addq.l  #1,%d4
1:  rts

| xfer_block: the length, the D6 words, then the D6 answers.
round_block:
    lea     SENT,%a1
    bsr     dsp_wait_txde
    move.l  %d6,DSP_HOST_DATA
    move.l  %d6,%d2
    subq.l  #1,%d2
1:  bsr     next_word
    move.l  %d0,(%a1)+
    tst.l   %d7
    beq     2f
    bsr     dsp_wait_txde
2:  move.l  %d0,DSP_HOST_DATA
    dbra    %d2,1b
    lea     SENT,%a1
    bsr     dsp_wait_rxdf
    move.l  %d6,%d2
    subq.l  #1,%d2
3:  tst.l   %d7
    beq     4f
    bsr     dsp_wait_rxdf
4:  move.l  DSP_HOST_DATA,%d1
    move.l  (%a1)+,%d0
    bsr     check
    dbra    %d2,3b
    rts

| xfer_echo and xfer_work: each of the D6 words, then its answer.
round_each:
    bsr     dsp_wait_txde
    move.l  %d6,%d2
    subq.l  #1,%d2
1:  bsr     next_word
    tst.l   %d7
    beq     2f
    bsr     dsp_wait_txde
2:  move.l  %d0,DSP_HOST_DATA
    tst.l   %d7
    beq     3f
    bsr     dsp_wait_rxdf
3:  move.l  DSP_HOST_DATA,%d1
    bsr     check
    dbra    %d2,1b
    rts

    MACHINE_ROUTINES
    DSP_HOST_ROUTINES

    .balign 4
programs:
    .long   dsp_xfer_block_boot, round_block, n_block
    .long   dsp_xfer_echo_boot, round_each, n_echo
    .long   dsp_xfer_work_boot, round_each, n_work
    .long   0
blocks:                                 | length, rounds
    .long   1, 100
    .long   8, 100
    .long   512, 20
    .long   4096, 10
    .long   0

n_block:    .asciz  "block"
n_echo:     .asciz  "echo"
n_work:     .asciz  "work"
t_blind:    .asciz  " blind "
t_handshaken: .asciz " handshaken "
colon:      .asciz  ": "
newline:    .asciz  "\n"
bye:        .asciz  "bye\n"
    .even
