| HOSTFS kernels for the benchmark. bench_lookup takes the root of drive 4, then makes bench_count
| lookups of the names in the table at NAMES (16 bytes each, bench_names of them, taken in turn), each
| followed by the release of its cookie; the first failing result, or the last one, is left in
| bench_result; then EMULOP_RETURN at bench_lookup_end.
#include "machine.inc"

    .equ    DIRC, 0x20000               | the root's fcookie
    .equ    OUTC, 0x20010               | the looked-up fcookie
    .equ    NAMES, 0x40000

    .text
    .globl  bench_lookup

bench_lookup:
    move.w  #0x2700,%sr
    pea     hostfs_name
    jsr     nf_id
    addq.l  #4,%sp
    move.l  %d0,%d5
    pea     DIRC
    pea     4.w
    move.l  %d5,%d0
    addq.l  #3,%d0                      | root
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     12(%sp),%sp
    move.l  %d0,bench_result
    bne     2f
    move.l  bench_count,%d7
    move.l  bench_names,%d6
    move.l  %d6,%d4
    lea     NAMES,%a3
1:  pea     OUTC
    move.l  %a3,-(%sp)
    pea     DIRC
    move.l  %d5,%d0
    addq.l  #4,%d0                      | lookup
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     16(%sp),%sp
    move.l  %d0,bench_result
    bne     2f
    pea     OUTC
    move.l  %d5,%d0
    addi.l  #29,%d0                     | release
    move.l  %d0,-(%sp)
    jsr     nf_call
    addq.l  #8,%sp
    lea     16(%a3),%a3
    subq.l  #1,%d4
    bne     3f
    move.l  %d6,%d4
    lea     NAMES,%a3
3:  subq.l  #1,%d7
    bne     1b
2:
bench_lookup_end:
    .word   0x7100

    NF_ROUTINES

hostfs_name:
    .asciz  "HOSTFS"
    .even
bench_count:
    .long   1
bench_names:
    .long   1
bench_result:
    .long   0
