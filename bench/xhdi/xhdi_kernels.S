| XHDI transfer kernels for the benchmark: each makes bench_count XHReadWrite calls of 64 records on
| major 8 (partition image 0), walking records 1-1024 in steps of 64, into or out of one 32 KB buffer;
| the last call's result is left in bench_result; then EMULOP_RETURN at NAME_end.
#include "machine.inc"

    .equ    BUF, 0x10000

    .text
    .globl  bench_read

.macro KERNEL name, flag
\name:
    move.w  #0x2700,%sr
    pea     xhdi_name
    jsr     nf_id
    addq.l  #4,%sp
    addi.l  #10,%d0                 | XHReadWrite
    move.l  %d0,%d5
    move.l  bench_count,%d7
    moveq   #0,%d4
1:  move.l  %d4,%d3
    andi.l  #15,%d3
    lsl.l   #6,%d3
    addq.l  #1,%d3                  | record 1 + 64 x (call mod 16)
    pea     BUF
    pea     64.w
    move.l  %d3,-(%sp)
    pea     \flag\().w
    pea     0.w
    pea     8.w
    move.l  %d5,-(%sp)
    jsr     nf_call
    lea     28(%sp),%sp
    move.l  %d0,bench_result
    addq.l  #1,%d4
    subq.l  #1,%d7
    bne     1b
\name\()_end:
    .word   0x7100
.endm

    KERNEL bench_read, 0
    KERNEL bench_write, 1

    NF_ROUTINES

xhdi_name:
    .asciz  "XHDI"
    .even
bench_count:
    .long   1
bench_result:
    .long   0
