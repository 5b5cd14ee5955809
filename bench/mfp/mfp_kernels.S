| Guest kernels of the MFP benchmark. Each runs bench_rounds rounds and ends on EMULOP_RETURN.
|   aer_kernel       raises a level-6 interrupt itself every round: an AER write that flips line 0's edge
|                    while the line is high makes channel 0 pending; the handler counts it in bench_taken.
|   register_kernel  16 MFP register reads and 16 writes per round (IERB and IMRA, which change nothing).
    .equ    AER, 0xFFFA03
    .equ    IERB, 0xFFFA09
    .equ    IMRA, 0xFFFA13

    .text
    .globl  _start
_start:
aer_kernel:
    move.l  bench_rounds,%d7
    clr.l   bench_taken
    move.w  #0x2000,%sr
1:  move.b  #1,AER                  | raises channel 0
    move.b  #0,AER                  | raises nothing
    subq.l  #1,%d7
    bne     1b
    move.w  #0x2700,%sr
    .globl  bench_end
bench_end:
    .word   0x7100

    .globl  level6
level6:
    addq.l  #1,bench_taken
    rte

    .globl  register_kernel
register_kernel:
    move.l  bench_rounds,%d7
    lea     IERB,%a0
    lea     IMRA,%a1
1:  .rept   16
    move.b  (%a0),%d0
    move.b  %d0,(%a1)
    .endr
    subq.l  #1,%d7
    bne     1b
    .globl  register_end
register_end:
    .word   0x7100

    .even
    .globl  bench_rounds
bench_rounds:   .long   0
    .globl  bench_taken
bench_taken:    .long   0
