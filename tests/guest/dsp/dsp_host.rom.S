| Runs DSP programs from the 68k: resets the DSP with RESET, sends the 512-word bootstrap of host_demo
| through 0xFFA204, then works through a script of exchanges (words sent, number of words read back) and
| prints every word it gets back in hex, one line per title. Ends with EMULOP_RETURN; a DSP that stops
| answering ends the run with "timeout".
#include "machine.inc"
#include "dsp.inc"

    .equ    STACK_TOP, 0x20000

    ROM_START STACK_TOP
    reset
    lea     dsp_host_demo_boot,%a0
    DSP_BOOT

    lea     script,%a5
    moveq   #0,%d4
next:
    move.l  (%a5)+,%a0          | title; 0 goes on with the line; -1 ends
    cmpa.l  #-1,%a0
    beq     done
    cmpa.l  #0,%a0
    beq     1f
    move.l  %a0,-(%sp)
    lea     newline,%a0
    tst.l   %d4                 | a line already started
    beq     0f
    bsr     puts
0:  moveq   #1,%d4
    movea.l (%sp)+,%a0
    bsr     puts
1:  move.l  (%a5)+,%d6          | words to send
    bra     3f
2:  move.l  (%a5)+,%d0
    bsr     send
3:  dbra    %d6,2b
    move.l  (%a5)+,%d6          | words to read back
    bra     5f
4:  bsr     receive
    bsr     puthex
    lea     space,%a0
    bsr     puts
5:  dbra    %d6,4b
    bra     next

done:
    lea     newline,%a0
    bsr     puts
    lea     bye,%a0
    bsr     puts
    .word   EMULOP_RETURN

| D0 to the DSP once TXDE is set.
send:
    bsr     dsp_wait_txde
    move.l  %d0,DSP_HOST_DATA
    rts

| D0 from the DSP once RXDF is set.
receive:
    bsr     dsp_wait_rxdf
    move.l  DSP_HOST_DATA,%d0
    andi.l  #0xFFFFFF,%d0
    rts

    MACHINE_ROUTINES
    DSP_HOST_ROUTINES

| Each exchange: title (0: the same line), count and words sent, count of words read back; -1 ends.
| The FIR filter answers each sample at once, so its samples go one by one.
    .balign 4
script:
    .long   t_fir, 1+4+1, 1, 0x200000, 0x100000, 0x080000, 0x040000, 8, 0
    .long   0, 1, 0x400000, 1,  0, 1, 0x100000, 1,  0, 1, 0xC00000, 1,  0, 1, 0x7FFFFF, 1
    .long   0, 1, 0x000001, 1,  0, 1, 0x800000, 1,  0, 1, 0x123456, 1,  0, 1, 0x000000, 1
    .long   t_rev, 1+8, 2, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 8
    .long   t_div, 3, 3, 0x100000, 0x400000, 1
    .long   t_div, 3, 3, 0x123456, 0x654321, 1
    .long   t_div, 3, 3, 0x000001, 0x7FFFFF, 1
    .long   t_norm, 2, 4, 0x001234, 2
    .long   t_norm, 2, 4, 0xFFF000, 2
    .long   t_irq, 1, 5, 0
    .long   t_sum, 4, 0x000001, 0x000010, 0x000100, 0x001000, 1
    .long   t_sum, 4, 0x111111, 0x222222, 0x0F0F0F, 0x000003, 1
    .long   -1

t_fir:      .asciz  "fir: "
t_rev:      .asciz  "bitrev: "
t_div:      .asciz  "div: "
t_norm:     .asciz  "norm: "
t_irq:      .asciz  "irq mode"
t_sum:      .asciz  "sum: "
space:      .asciz  " "
newline:    .asciz  "\n"
bye:        .asciz  "bye\n"
    .even

